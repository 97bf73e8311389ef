/*
 * Gives both trees' labels in TSyncMode's numeric order, which LabelFor indexes by.
 */
#include "sync/labels.h"

const TLabelTable Dir1Labels = {"Master directory", "Master directory", "Directory 1"};
const TLabelTable Dir2Labels = {"Slave directory", "Slave directory", "Directory 2"};

/*
 * Grows the store by one block, most fields unset until Append.
 */
#include "tree/slotstore.h"

void TSlotStore::AddBlock() {
  Blocks.push_back(std::make_unique_for_overwrite<TSlot[]>(BlockSize));
}

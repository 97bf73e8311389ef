// The boxed title that opens every run.
#pragma once

void ShowBanner();

// The state of this program that a child could disturb, as the one 16 KB unit
// that runSwapped moves out to expanded memory or to the swap file and back.
#pragma once
#include <string>
#include "executor/executor.h"

namespace kelvor {

constexpr size_t kImageUnit = 16384;
constexpr int kImageUnits = 1;

// Video pages 1 to 3 and the console state (colours, border, cursor shape).
std::string takeImage(const Machine& m);
void putImage(Machine& m, const std::string& image);

// Writes the image through the open swap file and closes it; it stays on
// disk until readSwapFile. 0, 10 for a short write (disk full), 256 + n for
// DOS error n; after a failure the file is deleted and there is no swap file.
int writeSwapFile(Machine& m, Executor& e, const std::string& image);
// Reads the image back and deletes the file; false when it cannot be
// opened or read whole.
bool readSwapFile(Machine& m, Executor& e, std::string& image);
// Closes the swap file and lets it go, deleting it when `remove` is set.
void forgetSwapFile(Machine& m, Executor& e, bool remove);

}  // namespace kelvor

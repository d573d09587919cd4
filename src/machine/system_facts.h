// What the information box shows of the machine, measured afresh each time
// it opens. Numbers are kept in full: a large disk or memory is never
// wrapped into the narrow integers of the old PC.
#pragma once
#include <cstdint>
#include <string>

namespace kelvor {

class Machine;

struct SystemFacts {
  int osMajor = 0, osMinor = 0;  // the kernel's version stands for DOS's
  int parallelPorts = 0, serialPorts = 0, gamePorts = 0;
  int64_t memoryKb = 0;
  bool coprocessor = false;
  bool colour = true;  // the terminal shows colours
  // Of the current drive's file system; -1 when unknown.
  int64_t freeBytes = -1, totalBytes = -1;
  std::string diskLabel;  // empty for none
};

// The facts of the Linux machine this runs on, for the current drive.
SystemFacts measureLinuxFacts(const Machine& m);

}  // namespace kelvor

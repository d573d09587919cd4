#include "session/dates_file.h"

#include "system/files.h"

namespace kelvor {

void writeDatesFile(Machine& m, std::string_view lastEventDate, std::string_view lastPurgeDate) {
  replaceTextFile(m, "C:\\KELVOR\\DATES.LOG", {std::string(lastEventDate), std::string(lastPurgeDate)});
}

}  // namespace kelvor

/*
 * Builds a record by overwriting a blank string, so bytes that no given field covers stay blanks.
 */
#include "session/record_layouts.h"

#include "system/files.h"

namespace kelvor {

std::string recordOf(size_t length, std::initializer_list<FieldText> fields) {
  std::string record(length, ' ');
  for (const FieldText& f : fields) record.replace(f.field.at, f.field.width, field(f.text, f.field.width));
  return record;
}

}  // namespace kelvor

// The fixed-width line editor: insert/overwrite, allowed characters, exit keys.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace kelvor {

// The keys that can end an edit; editField answers a position in this table.
extern const std::array<KeyCode, 51> exitKeyTable;

// Where an edit starts. Kelvor's own fields start on the first cell in
// overwrite mode, as the DOS program's did. A text edit (the administration
// program) starts after the text in insert mode, as line editors do, and
// Ctrl-U clears the field there; a field of one cell is still overwritten.
enum class EditStart { FirstCellOverwrite, AfterTextInsert };

// Edits `field` in place; its length is the width and never changes. row/col
// (1-based) are the field's first cell. exitKeyCount 1..50 counts that many
// keys after Esc; 0 or less counts all of them.
int editField(Machine& m, std::string_view allowed, std::string& field, int row, int col, uint8_t attr, int page,
              int exitKeyCount, EditStart start = EditStart::FirstCellOverwrite);

}  // namespace kelvor

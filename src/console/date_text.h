// Today's date as a display text in one of nine formats chosen by a letter.
#pragma once
#include <string>
#include <string_view>
#include "machine/timebase.h"

namespace kelvor {

std::string dateText(const DateTime& today, std::string_view code);
// The platform's date and time texts: mm-dd-yyyy and hh:mm:ss.
std::string dosDate(const DateTime& t);
std::string dosTime(const DateTime& t);

}  // namespace kelvor

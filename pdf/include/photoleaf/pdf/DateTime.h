// Local date and time as the writer stamps it into documents and file identifiers.
#pragma once

#include <string>

namespace pdf {

struct TDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 4;  // 0 = Sunday

  static TDateTime Now();
};

// "D:yyyymmddhhnnss": the information dictionary's creation date, local time, no zone suffix.
std::string FormatPdfDate(const TDateTime& t);

// "ddd dd-mm-yyyy hh:nn:ss.zzz" with the locale's abbreviated day name; hashed into file
// identifiers.
std::string FormatIdentifierTime(const TDateTime& t);

}  // namespace pdf

// dms.h - angles in degrees, minutes and seconds: reads the usual written
// forms (58°15'30.5"N, 58d15'30.5", 58:15:30.5, N58°15.5', 58.25N) and
// writes 58°15'30.50000"N. Pure functions: safe on any thread.
#pragma once

#include <string>

namespace kformcli::dms {

enum class Read { not_dms, ok, bad };

// Reads text that has degree, minute or second marks, colons or a
// hemisphere letter. not_dms for a plain decimal number (or anything
// without those marks); bad, with the cause in error, for a malformed
// angle. letter is 'N' for N/S, 'E' for E/W and 0 without a letter; S and W
// make the value negative.
Read parse(const std::string &text, double &degrees, char &letter, std::string &error);

// Writes |degrees| as D°MM'SS.s"H with `decimals` decimals of the second
// (0-9) and the hemisphere letter (N/S for a latitude, else E/W).
std::string format(double degrees, bool latitude, int decimals);

}  // namespace kformcli::dms

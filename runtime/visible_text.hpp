#pragma once
// Text that comes from outside the program (an environment variable's value, a command-line
// word) shown to the user in a form that cannot command the terminal it is shown on: a control
// character is shown, never obeyed.
#include <string>
#include <string_view>

namespace calcmeter {

enum class TerminalEncoding { utf8, eightBit };

// The text with each control character written out:
// - the C0 controls and DEL in caret notation: ^[ for escape, ^I for tab, ^? for DEL;
// - the C1 controls as the hexadecimal escape of each byte: \x9b for a single-byte CSI on an
//   eight-bit terminal, \xc2\x9b for the same control encoded in UTF-8;
// - on a UTF-8 terminal, each byte that is not part of a UTF-8 character, \xff say, since such a
//   terminal cannot show it anyway.
// Everything else is kept byte for byte: printable ASCII (so OFF stays OFF), UTF-8 characters
// on a UTF-8 terminal (é), and on an eight-bit terminal the bytes 0xA0 to 0xFF, the printable
// characters of its Latin set. A caret or a backslash in the text is kept as it is: the form is
// for reading, not for reading back.
std::string visibleText(std::string_view text, TerminalEncoding encoding);

// The same for the terminal the user's locale is set up for.
std::string visibleText(std::string_view text);

}  // namespace calcmeter

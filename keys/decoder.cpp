/*
 * Turns the front of a byte buffer into at most one PC key event and holds no state between calls.
 * decodeKey sends bytes that begin with ESC to decodeEscape and the rest to decodeCharacterBytes;
 * decodeEscape picks between the Linux console's function keys, a control sequence and Alt with a
 * character. The tables in between yield a Named, a key without its final modifiers, which pcKeyOf
 * combines with the modifiers and the action. The returned length tells the caller how many bytes
 * to drop before it calls again, so each layer that strips a leading ESC has to count it back in.
 */
#include "keys/decoder.hpp"

#include <optional>

#include "keys/control_sequence.hpp"
#include "keys/cp437_input.hpp"
#include "keys/pc_keyboard.hpp"

namespace calcmeter {
namespace {

constexpr std::uint8_t esc = 0x1B;

DecodeResult keyOf(KeyEvent key, std::size_t length) { return {DecodeOutcome::key, length, key}; }
DecodeResult noMatch(std::size_t length) { return {DecodeOutcome::noMatch, length, {}}; }
// Length 0 means nothing is consumed: the caller keeps the bytes and offers them again with more
// behind them.
constexpr DecodeResult needMore{DecodeOutcome::needMoreBytes, 0, {}};

// A key named by the sequence, before its modifiers are applied.
struct Named {
  // The default `none` makes an empty Named the tables' answer for "no such key", which callers
  // turn into noMatch.
  enum class Kind : std::uint8_t { none, key, character } kind = Kind::none;
  NamedKey key{};
  std::uint8_t character = 0;
  std::uint8_t addedModifiers = 0;  // modifiers the sequence itself stands for (rxvt's suffixes)
};
Named named(NamedKey key, std::uint8_t added = 0) { return {Named::Kind::key, key, 0, added}; }
Named character(std::uint8_t c, std::uint8_t added = 0) { return {Named::Kind::character, {}, c, added}; }

// Modifiers from the sequence's form and from its parameter are ORed, so CSI Z (Shift by itself)
// with a Ctrl parameter gives Ctrl+Shift+Tab.
KeyEvent pcKeyOf(const Named& n, std::uint8_t modifiers, KeyAction action) {
  modifiers |= n.addedModifiers;
  return n.kind == Named::Kind::key ? pcKey(n.key, modifiers, action) : pcCharacterKey(n.character, modifiers, action);
}

// ---- single bytes ----

// An ASCII byte as the key that sends it.
Named namedByte(std::uint8_t b) {
  switch (b) {
    case 0x00: return character('2', modifier::ctrl);  // Ctrl+2, Ctrl+@, Ctrl+Space
    case 0x08: return named(NamedKey::backspace, modifier::ctrl);
    case 0x09: return named(NamedKey::tab);
    case 0x0A: return named(NamedKey::enter, modifier::ctrl);
    case 0x0D: return named(NamedKey::enter);
    case 0x1B: return named(NamedKey::escape);
    case 0x1C: return character('\\', modifier::ctrl);
    case 0x1D: return character(']', modifier::ctrl);
    case 0x1E: return character('6', modifier::ctrl);
    case 0x1F: return character('-', modifier::ctrl);
    case 0x7F: return named(NamedKey::backspace);
    default: break;
  }
  // 0x03 becomes 'a' + 3 - 1 = 'c' with Ctrl.
  if (b < 0x20) return character(static_cast<std::uint8_t>('a' + b - 1), modifier::ctrl);
  return character(b);
}

// ---- UTF-8 ----

struct Utf8 {
  DecodeOutcome outcome;
  std::size_t length;
  char32_t codePoint;
};

// Needs at least one byte. Outcome `key` here means only that a valid code point was read; whether
// the code page has it is decided by decodeCharacterBytes.
Utf8 decodeUtf8(std::span<const std::uint8_t> bytes) {
  const std::uint8_t lead = bytes[0];
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, 0x80 to 0xBF are continuation bytes, and leads
  // above 0xF4 would pass U+10FFFF; those fall through and are skipped one byte at a time.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return {DecodeOutcome::noMatch, 1, 0};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return {DecodeOutcome::needMoreBytes, 0, 0};
    // The offending byte is left out of the length, so E2 41 skips only E2 and the 'A' is decoded
    // by the next call.
    if ((bytes[i] & 0xC0) != 0x80) return {DecodeOutcome::noMatch, i, 0};
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 gives 0, below 0x800), surrogates (ED A0 80 gives U+D800) and
  // values past the end (F4 90 80 80 gives 0x110000).
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {DecodeOutcome::noMatch, length, 0};
  return {DecodeOutcome::key, length, value};
}

DecodeResult decodeCharacterBytes(std::span<const std::uint8_t> bytes, std::uint8_t modifiers, bool atTimeout) {
  if (bytes[0] < 0x80) return keyOf(pcKeyOf(namedByte(bytes[0]), modifiers, KeyAction::press), 1);
  const Utf8 u = decodeUtf8(bytes);
  // At the timeout the whole cut character is skipped, since each byte present was a valid part of
  // it.
  if (u.outcome == DecodeOutcome::needMoreBytes) return atTimeout ? noMatch(bytes.size()) : needMore;
  if (u.outcome == DecodeOutcome::noMatch) return noMatch(u.length);
  const std::uint8_t code = cp437FromUnicode(u.codePoint);
  if (code == 0) return noMatch(u.length);
  return keyOf(pcCharacterKey(code, modifiers), u.length);
}

// ---- control sequences ----

// The modifiers of a ";m" parameter: m = 1 + (Shift 1, Alt 2, Ctrl 4); higher bits (Meta,
// Super, the lock states the keyboard protocol reports) are not the PC's.
std::uint8_t modifiersOf(int m) { return m > 1 ? static_cast<std::uint8_t>((m - 1) & modifier::all) : 0; }

// An absent event type arrives as 0 and counts as a press, as does an unknown one.
KeyAction actionOf(int eventType) {
  if (eventType == 2) return KeyAction::repeat;
  if (eventType == 3) return KeyAction::release;
  return KeyAction::press;
}

// CSI n ~ and rxvt's CSI n $, n ^, n @. `shiftedNumbering` reads 23 to 34 as Shift+F1 to F10.
Named tildeKey(int n, bool shiftedNumbering) {
  // The numbering has gaps at 16, 22, 27 and 30, hence the changing offsets: 15 - 10 is F5, but 17
  // - 11 is F6.
  switch (n) {
    case 1: case 7: return named(NamedKey::home);
    case 2: return named(NamedKey::insert);
    case 3: return named(NamedKey::del);
    case 4: case 8: return named(NamedKey::end);
    case 5: return named(NamedKey::pageUp);
    case 6: return named(NamedKey::pageDown);
    case 11: case 12: case 13: case 14: case 15: return named(functionKey(n - 10));
    case 17: case 18: case 19: case 20: case 21: return named(functionKey(n - 11));
    case 23: case 24:
      // 23 is F1 with Shift under the shifted numbering (23 - 22) and F11 otherwise (23 - 12).
      // From 25 on the numbers mean a shifted key in both cases.
      return shiftedNumbering ? named(functionKey(n - 22), modifier::shift) : named(functionKey(n - 12));
    case 25: case 26: return named(functionKey(n - 22), modifier::shift);
    case 28: case 29: return named(functionKey(n - 23), modifier::shift);
    case 31: case 32: case 33: case 34: return named(functionKey(n - 24), modifier::shift);
    default: return {};
  }
}

// Final letters shared by CSI and SS3 (CSI 1;m X, SS3 X, Konsole's SS3 m X).
Named letterKey(char final) {
  switch (final) {
    case 'A': return named(NamedKey::up);
    case 'B': return named(NamedKey::down);
    case 'C': return named(NamedKey::right);
    case 'D': return named(NamedKey::left);
    case 'H': return named(NamedKey::home);
    case 'F': return named(NamedKey::end);
    case 'E': return named(NamedKey::center);
    case 'P': return named(NamedKey::f1);
    case 'Q': return named(NamedKey::f2);
    case 'R': return named(NamedKey::f3);
    case 'S': return named(NamedKey::f4);
    default: return {};
  }
}

// The keypad in application mode (SS3 M, SS3 j to y).
Named keypadKey(char final) {
  if (final == 'M') return named(NamedKey::enter);
  if (final == 'X') return character('=');
  // The string lists the 16 characters in the order of 'j' to 'y': 'p' is at index 6 and gives
  // '0', 'y' at index 15 gives '9'.
  if (final >= 'j' && final <= 'y') return character(static_cast<std::uint8_t>("*+,-./0123456789"[final - 'j']));
  return {};
}

// The letter names only the direction; the caller supplies the modifier, Shift for CSI a and Ctrl
// for SS3 a.
Named rxvtCursor(char final, std::uint8_t modifiers) {
  switch (final) {
    case 'a': return named(NamedKey::up, modifiers);
    case 'b': return named(NamedKey::down, modifiers);
    case 'c': return named(NamedKey::right, modifiers);
    case 'd': return named(NamedKey::left, modifiers);
    default: return {};
  }
}

// Key codes of the keyboard protocol's CSI code;m u.
Named protocolKey(int code) {
  switch (code) {
    case 9: return named(NamedKey::tab);
    case 13: return named(NamedKey::enter);
    case 27: return named(NamedKey::escape);
    case 127: return named(NamedKey::backspace);
    case 57358: return named(NamedKey::capsLock);
    case 57359: return named(NamedKey::scrollLock);
    case 57360: return named(NamedKey::numLock);
    case 57361: return named(NamedKey::printScreen);
    case 57362: return named(NamedKey::pause);
    case 57414: return named(NamedKey::enter);
    case 57417: return named(NamedKey::left);
    case 57418: return named(NamedKey::right);
    case 57419: return named(NamedKey::up);
    case 57420: return named(NamedKey::down);
    case 57421: return named(NamedKey::pageUp);
    case 57422: return named(NamedKey::pageDown);
    case 57423: return named(NamedKey::home);
    case 57424: return named(NamedKey::end);
    case 57425: return named(NamedKey::insert);
    case 57426: return named(NamedKey::del);
    case 57427: return named(NamedKey::center);
    case 57441: case 57447: return named(NamedKey::shiftKey);
    case 57442: case 57448: return named(NamedKey::ctrlKey);
    case 57443: case 57449: return named(NamedKey::altKey);
    default: break;
  }
  // The string is indexed from 57399, so 57409 gives '.'. The '\r' only holds the place of 57414,
  // which the switch has already returned as Enter.
  if (code >= 57399 && code <= 57416) return character(static_cast<std::uint8_t>("0123456789./*-+\r=,"[code - 57399]));
  if (code >= 32 && code <= 126) return character(static_cast<std::uint8_t>(code));
  // Codes from 57344 (U+E000) on are in Unicode's private use area, where the protocol puts its
  // own key numbers, so they are not looked up as characters.
  if (code >= 128 && code < 57344) {
    if (const std::uint8_t cp = cp437FromUnicode(static_cast<char32_t>(code))) return character(cp);
  }
  return {};
}

Named csiKey(const ControlSequence& s, TerminalFamily family) {
  // An absent first parameter counts as 1, so CSI A and CSI 1;5A both reach letterKey.
  const int first = s.parameter(0, 1);
  const bool shiftedNumbering = family != TerminalFamily::xtermLike;
  switch (s.final) {
    case '~':
      // CSI 27;5;9~ is Ctrl+Tab: the code 9 is read here, the modifier 5 by decodeSequence.
      if (first == 27 && s.count >= 3) return protocolKey(s.parameter(2, 0));  // CSI 27;m;code~
      return tildeKey(first, shiftedNumbering);
    case '$': case '^': case '@': {
      // rxvt's suffixes: $ Shift (its Shift+F11 and F12 are CSI 23$ and 24$), ^ Ctrl, @ Ctrl+Shift.
      Named n = tildeKey(first, shiftedNumbering && s.final != '$');
      if (n.kind == Named::Kind::none) return n;
      // ORed, not assigned, because the table may have added Shift already: CSI 25^ is
      // Ctrl+Shift+F3.
      n.addedModifiers |= s.final == '$' ? modifier::shift : s.final == '^' ? modifier::ctrl : modifier::ctrl | modifier::shift;
      return n;
    }
    case 'u': return protocolKey(first);
    case 'Z': return named(NamedKey::tab, modifier::shift);
    case 'a': case 'b': case 'c': case 'd': return rxvtCursor(s.final, modifier::shift);
    default: return first == 1 ? letterKey(s.final) : Named{};
  }
}

// The three tables share no final letter, so the order of the attempts does not affect the result.
Named ss3Key(const ControlSequence& s) {
  if (Named n = letterKey(s.final); n.kind != Named::Kind::none) return n;
  if (Named n = rxvtCursor(s.final, modifier::ctrl); n.kind != Named::Kind::none) return n;
  return keypadKey(s.final);
}

// ESC [ or ESC O and what follows.
DecodeResult decodeSequence(std::span<const std::uint8_t> bytes, TerminalFamily family, bool atTimeout,
                            std::uint8_t held = 0) {
  const ParsedSequence parsed = parseControlSequence(bytes);
  // ESC [ or ESC O followed by no sequence at all: Alt with '[' or 'O'.
  const bool bareIntroducer = parsed.length == 2 && parsed.status != SequenceStatus::complete;
  if (parsed.status == SequenceStatus::incomplete) {
    // The length limit ends the wait even without a timeout, so an endless sequence cannot hold up
    // the keys behind it.
    if (!atTimeout && bytes.size() < longestSequence) return needMore;
    return bareIntroducer ? keyOf(pcCharacterKey(bytes[1], modifier::alt | held), 2) : noMatch(bytes.size());
  }
  if (parsed.status == SequenceStatus::malformed) {
    // The byte that broke the sequence stays outside the length and is decoded afresh by the next
    // call.
    return bareIntroducer ? keyOf(pcCharacterKey(bytes[1], modifier::alt | held), 2) : noMatch(parsed.length);
  }
  const ControlSequence& s = parsed.sequence;
  // No key in the tables has a private marker or an intermediate byte. The sequence is skipped
  // whole, so a terminal's reply does not leak its tail as typed characters.
  if (s.privateMarker != 0 || s.intermediate != 0) return noMatch(parsed.length);
  const Named n = s.ss3 ? ss3Key(s) : csiKey(s, family);
  if (n.kind == Named::Kind::none) return noMatch(parsed.length);
  // SS3 carries its modifier as the only parameter; CSI as the second.
  const int modifierParameter = s.ss3 ? s.parameter(0, 1) : s.parameter(1, 1);
  // The event type is the sub-parameter of the modifiers: CSI 1;5:3A has m = 5, so bits 4 (Ctrl),
  // and event 3, the release of Ctrl+Up.
  const int eventType = s.ss3 ? 0 : s.sub[1];
  return keyOf(pcKeyOf(n, modifiersOf(modifierParameter) | held, actionOf(eventType)), parsed.length);
}

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
std::optional<DecodeResult> decodeLinuxFunctionKey(std::span<const std::uint8_t> bytes, bool atTimeout) {
  // No value means "not this form", and decodeEscape goes on to the general sequences.
  if (bytes.size() < 3 || bytes[1] != '[' || bytes[2] != '[') return std::nullopt;
  if (bytes.size() == 3) return atTimeout ? noMatch(3) : needMore;
  if (bytes[3] >= 'A' && bytes[3] <= 'E') return keyOf(pcKey(functionKey(bytes[3] - 'A' + 1), 0), 4);
  // Skips only the introducer; the fourth byte is decoded on its own.
  return noMatch(3);
}

DecodeResult decodeEscape(std::span<const std::uint8_t> bytes, TerminalFamily family, bool atTimeout) {
  // A lone ESC may be the Escape key or the start of a sequence; only the timeout tells them
  // apart.
  if (bytes.size() == 1) return atTimeout ? keyOf(pcKey(NamedKey::escape, 0), 1) : needMore;
  const std::uint8_t next = bytes[1];
  // Has to run before decodeSequence: the second '[' is itself a valid CSI final byte, so the
  // letter after it would be left over as a typed character.
  if (auto linux = decodeLinuxFunctionKey(bytes, atTimeout)) return *linux;
  if (next == '[' || next == 'O') return decodeSequence(bytes, family, atTimeout);
  if (next == esc) {
    // ESC ESC [ ... is Alt with a sequence (rxvt); ESC ESC otherwise Alt+Escape.
    if (bytes.size() == 2) return atTimeout ? keyOf(pcKey(NamedKey::escape, modifier::alt), 2) : needMore;
    if (bytes[2] == '[' || bytes[2] == 'O') {
      DecodeResult inner = decodeSequence(bytes.subspan(1), family, atTimeout, modifier::alt);
      // Counts the first ESC, which subspan cut off. A request for more bytes keeps length 0.
      if (inner.outcome != DecodeOutcome::needMoreBytes) inner.length += 1;
      return inner;
    }
    return keyOf(pcKey(NamedKey::escape, modifier::alt), 2);
  }
  // Elsewhere ESC Tab falls through to the line below and becomes Alt+Tab.
  if (family == TerminalFamily::linuxConsole && next == '\t') return keyOf(pcKey(NamedKey::tab, modifier::shift), 2);
  // ESC a becomes Alt+A. With a cut UTF-8 character the ESC stays pending too, so Alt is not lost.
  DecodeResult inner = decodeCharacterBytes(bytes.subspan(1), modifier::alt, atTimeout);
  if (inner.outcome != DecodeOutcome::needMoreBytes) inner.length += 1;
  return inner;
}

}  // namespace

// An empty or unknown name falls back to xtermLike; "rxvt-unicode" matches by its prefix.
TerminalFamily terminalFamilyOf(std::string_view term) {
  if (term == "linux" || term.starts_with("linux-")) return TerminalFamily::linuxConsole;
  if (term.starts_with("rxvt")) return TerminalFamily::rxvt;
  return TerminalFamily::xtermLike;
}

DecodeResult decodeKey(std::span<const std::uint8_t> bytes, TerminalFamily family, bool atTimeout) {
  // Empty input asks for more even at the timeout, so a caller looping on the result must stop
  // when its bytes run out, as KeyDecoder::drain does.
  if (bytes.empty()) return needMore;
  if (bytes[0] == esc) return decodeEscape(bytes, family, atTimeout);
  return decodeCharacterBytes(bytes, 0, atTimeout);
}

}  // namespace calcmeter

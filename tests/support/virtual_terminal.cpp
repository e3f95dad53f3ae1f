/*
 * Drives a libvterm emulator held in memory and reads the resulting screen back as plain values.
 * Bytes given to feed change the screen, and two callbacks store what the screen cells don't hold:
 * property changes and the bytes the emulator sends out. Answers to queries and simulated key
 * presses share one reply buffer, which takeReplies empties. Rows and columns count from 1 for
 * callers and from 0 in libvterm, so cell and cursor convert between them.
 */
#include "support/virtual_terminal.hpp"

#include <vterm.h>

#include <stdexcept>

namespace calcmeter::testing {

namespace {

// What the terminal's properties say, kept by onTermProp.
struct SeenProperties {
  bool cursorVisible = true;
  std::string title;  // the window title a program set
};

}  // namespace

// The callbacks hold pointers to properties and replies, so this object must stay at one address
// for as long as vt exists.
struct VirtualTerminal::State {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  SeenProperties properties;
  std::string replies;
  int rows = 0;
  int columns = 0;
};

namespace {

// Gets user as the SeenProperties registered with the screen callbacks. Other properties are
// ignored, and a null title is stored as an empty one.
int onTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto& seen = *static_cast<SeenProperties*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) seen.cursorVisible = value->boolean != 0;
  if (prop == VTERM_PROP_TITLE) seen.title = value->string != nullptr ? value->string : "";
  return 1;
}

// One reply may arrive in several pieces, so bytes are appended and never replace what is there.
void onOutput(const char* bytes, size_t length, void* user) {
  static_cast<std::string*>(user)->append(bytes, length);
}

int colourIndex(const VTermColor& colour, bool foreground) {
  // Tested first because libvterm marks a default colour with a flag beside its RGB or indexed
  // type; the later tests alone would miss that it is the default.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;  // an RGB colour
}

long colourRgb(const VTermColor& colour) {
  if (!VTERM_COLOR_IS_RGB(&colour)) return -1;
  // Red 0x12, green 0x34 and blue 0x56 give 0x123456. Widening to long comes before the shifts.
  return (long{colour.rgb.red} << 16) | (long{colour.rgb.green} << 8) | colour.rgb.blue;
}

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int columns, bool utf8) : state_(std::make_unique<State>()) {
  state_->vt = vterm_new(rows, columns);
  // The destructor doesn't run after a throw here, but there is no emulator to free yet and state_
  // releases itself.
  if (state_->vt == nullptr) throw std::runtime_error("vterm_new");
  state_->rows = rows;
  state_->columns = columns;
  vterm_set_utf8(state_->vt, utf8 ? 1 : 0);
  vterm_output_set_callback(state_->vt, onOutput, &state_->replies);
  state_->screen = vterm_obtain_screen(state_->vt);
  // Static because libvterm keeps the pointer to this table, not a copy, so it must outlive the
  // constructor.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = onTermProp;
    return c;
  }();
  vterm_screen_set_callbacks(state_->screen, &callbacks, &state_->properties);
  // The screen must be reset before use. Doing it after the callbacks are set lets them see the
  // initial properties.
  vterm_screen_reset(state_->screen, 1);
}

// Runs before state_ is destroyed, so the callback targets outlive the emulator. The screen
// belongs to vt and is freed with it.
VirtualTerminal::~VirtualTerminal() { vterm_free(state_->vt); }

void VirtualTerminal::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(state_->vt, bytes.data(), bytes.size());
}

void VirtualTerminal::resize(int rows, int columns) {
  state_->rows = rows;
  state_->columns = columns;
  vterm_set_size(state_->vt, rows, columns);
}

SeenCell VirtualTerminal::cell(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(state_->screen, VTermPos{row - 1, column - 1}, &raw);
  SeenCell seen;
  // A cell never written holds 0 and reads as a space. Only the first code point is kept;
  // combining characters after it are dropped.
  seen.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  seen.foreground = colourIndex(raw.fg, true);
  seen.background = colourIndex(raw.bg, false);
  seen.foregroundRgb = colourRgb(raw.fg);
  seen.backgroundRgb = colourRgb(raw.bg);
  seen.blink = raw.attrs.blink != 0;
  seen.bold = raw.attrs.bold != 0;
  seen.reverse = raw.attrs.reverse != 0;
  return seen;
}

std::string VirtualTerminal::rowText(int row) const {
  std::string text;
  // Uses the stored width, which is why resize must update it along with the emulator.
  for (int column = 1; column <= state_->columns; ++column) text += utf8(cell(row, column).glyph);
  return text;
}

std::string VirtualTerminal::title() const { return state_->properties.title; }

SeenCursor VirtualTerminal::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(state_->vt), &position);
  return SeenCursor{position.row + 1, position.col + 1, state_->properties.cursorVisible};
}

void VirtualTerminal::pressFunctionKey(int number, int modifiers) {
  vterm_keyboard_key(state_->vt, static_cast<VTermKey>(VTERM_KEY_FUNCTION(number)), static_cast<VTermModifier>(modifiers));
}

void VirtualTerminal::pressCharacter(char32_t character, int modifiers) {
  vterm_keyboard_unichar(state_->vt, static_cast<uint32_t>(character), static_cast<VTermModifier>(modifiers));
}

std::string VirtualTerminal::takeReplies() {
  std::string replies;
  // Swapping with an empty string clears the buffer, so the next call returns only bytes sent
  // after this one.
  replies.swap(state_->replies);
  return replies;
}

// The leading byte carries the length and top bits, each later byte six more: U+00E9 becomes C3
// A9, and U+2588 becomes E2 96 88.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

}  // namespace calcmeter::testing

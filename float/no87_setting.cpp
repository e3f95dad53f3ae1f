/*
 * Scans a null-terminated environment array for the first entry starting with NO87= and returns a
 * view into that entry's own text, so the strings must outlive the result.
 */
#include "float/no87_setting.hpp"

namespace calcmeter {

No87Setting readNo87Setting(const char* const* environment) {
  constexpr std::string_view prefix = "NO87=";
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text{*entry};
    if (!text.starts_with(prefix)) continue;
    text.remove_prefix(prefix.size());
    const auto first = text.find_first_not_of(' ');
    return {true, first == std::string_view::npos ? std::string_view{} : text.substr(first)};
  }
  return {};
}

}  // namespace calcmeter

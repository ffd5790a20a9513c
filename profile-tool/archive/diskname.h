// How the file system names what it holds. It folds the case of every letter, not of A to Z alone,
// and it answers to more names than an item's own: the short 8.3 name that it made for a long one,
// a name without its trailing dots, or (under Wine) a long name cut to another. A name that reaches
// an item is therefore no proof that it names that item.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrelle {

// The name in the form that the file system compares: every letter as its own case folding makes it.
std::wstring FoldedName(std::wstring_view name);
bool SameFoldedName(std::wstring_view a, std::wstring_view b);

// The own (long) name of the item that path reaches, when that is not the name that path ends with,
// letter case aside; none when path names the item or reaches nothing.
std::optional<std::wstring> OtherOwnName(const std::wstring& path);

}  // namespace kestrelle

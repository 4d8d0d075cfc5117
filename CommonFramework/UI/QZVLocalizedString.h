#pragma once
// The one text lookup of the scanning screens. An application overrides the
// library's texts at two levels: a table of its own in the main bundle (named
// by the application object's customLocalizationFileName), then a custom
// resources bundle's table of the current language; the library's own table
// of that language comes last, where a missing key answers "[[key]]" so that
// it shows on screen instead of an empty text. A translation equal to its key
// counts as missing. Nothing is cached: a language change shows at the next
// lookup.

#include <string>

std::string QZVLocalizedString(const std::string& key);

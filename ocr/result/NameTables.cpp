/*
 * Builds three constant id and name tables and answers lookups in both directions. The constructor
 * fills an array indexed by id, read directly for a name, and a list sorted by name, which idOf
 * searches by bisection. Each accessor owns one table, built on its first call and shared by later
 * callers. Document types and model resources use the same ids, so a row added to one needs its
 * counterpart in the other.
 */
#include "ocr/result/NameTables.h"

#include <algorithm>

namespace ocr {

// Stores pointers and views, not copies of the text, so the names must be non-null and outlive the
// table; string literals do. If an id occurred twice, the later row would decide its name, while
// both names would still lead to the id.
IdNameTable::IdNameTable(std::initializer_list<std::pair<uint8_t, const char*>> rows) {
    byName_.reserve(rows.size());
    for (const auto& [id, name] : rows) {
        names_[id] = name;
        byName_.emplace_back(name, id);
    }
    // idOf depends on this order. Pairs compare by name first and id second, so of two equal names
    // the smaller id would be found.
    std::sort(byName_.begin(), byName_.end());
}

std::optional<uint8_t> IdNameTable::idOf(std::string_view name) const {
    auto it = std::lower_bound(byName_.begin(), byName_.end(), name,
                               [](const auto& row, std::string_view key) { return row.first < key; });
    // The search stops at the first name not less than the key, which may be a different one:
    // "dutch" lands on "dutch_slip" and must be rejected. Matching is exact, including case.
    if (it == byName_.end() || it->first != name) return std::nullopt;
    return it->second;
}

const IdNameTable& documentTypeNames() {
    // A function-local static is initialised once even when several threads call at the same time,
    // and the returned reference stays valid until program exit.
    static const IdNameTable table{
        {0, "austrian_slip"}, {1, "german_slip"},   {2, "croatian_slip"}, {3, "dutch_slip"},
        {4, "slovenian_slip"}, {5, "hungarian_slip"}, {6, "uk_slip"},      {7, "eudl"},
        {8, "malaysian_id"},  {9, "kosovo_slip"},   {10, "ganterro"},     {11, "mrtd"},
        {12, "segment"},      {13, "cloud"},        {14, "general"},      {15, "solvane_ocr"},
        {16, "swiss_slip"},   {17, "belgian_slip"}, {18, "micr"},         {19, "arabic"},
        {20, "czech_slip"},   {21, "slovak_slip"},
    };
    return table;
}

// Indexed by document type id: type 1, "german_slip", has its models in "model_german". Resource
// names don't follow one pattern, so look them up by id rather than building them from the type
// name.
const IdNameTable& modelResourceNames() {
    static const IdNameTable table{
        {0, "model_austrian"},  {1, "model_german"},   {2, "model_croatian"},
        {3, "model_dutch"},     {4, "model_slovenian"}, {5, "model_hungarian"},
        {6, "model_uk"},        {7, "model_eudl"},     {8, "model_malaysian"},
        {9, "model_kosovo"},    {10, "model_ganterro"}, {11, "model_mrtd"},
        {12, "model_segment"},  {13, "model_cloud"},   {14, "model_general"},
        {15, "model_general_solvane_ocr"}, {16, "model_swiss"}, {17, "model_belgian"},
        {18, "model_micr"},     {19, "model_arabic"},  {20, "model_czech"},
        {21, "model_slovak"},
    };
    return table;
}

// Ids 80 to 254 have no row, so nameOf gives null for them. Row 255 carries the same id as
// kAnyFont.
const IdNameTable& fontNames() {
    static const IdNameTable table{
        {0, "unknown"},
        {1, "akzidenz_grotesk"},
        {2, "antonio_regular"},
        {3, "arial"},
        {4, "arial_black"},
        {5, "arnhem"},
        {6, "avant_garde"},
        {7, "bembo"},
        {8, "bodoni"},
        {9, "calibri"},
        {10, "calibri_bold"},
        {11, "chainprinter"},
        {12, "comic_sans"},
        {13, "concerto_rounded_sg"},
        {14, "corporate_light"},
        {15, "courier"},
        {16, "courier_bold"},
        {17, "courier_medium_bold"},
        {18, "courier_new_bold"},
        {19, "courier_new_ce"},
        {20, "courier_condensed"},
        {21, "dejavu_sans_mono"},
        {22, "din"},
        {23, "europa_grotesk_no_2_sb_bold"},
        {24, "eurostile"},
        {25, "f25_bank_printer_bold"},
        {26, "franklin_gothic"},
        {27, "frutiger"},
        {28, "futura"},
        {29, "futura_bold"},
        {30, "garamond"},
        {31, "georgia"},
        {32, "gill_sans"},
        {33, "helvetica"},
        {34, "helvetica_bold"},
        {35, "helvetica_condensed_light"},
        {36, "hypermarket"},
        {37, "interstate"},
        {38, "latin_modern"},
        {39, "latin_modern_italic"},
        {40, "letter_gothic"},
        {41, "lucida"},
        {42, "lucida_sans"},
        {43, "matrix"},
        {44, "meta"},
        {45, "minion"},
        {46, "ocra"},
        {47, "ocrb"},
        {48, "officina"},
        {49, "optima"},
        {50, "printf"},
        {51, "rockwell"},
        {52, "rotis_sans_serif"},
        {53, "rotis_serif"},
        {54, "sabon"},
        {55, "stone"},
        {56, "sv_basic_manual"},
        {57, "tahoma"},
        {58, "tahoma_bold"},
        {59, "tex_gyre_termes"},
        {60, "tex_gyre_termes_italic"},
        {61, "the_sans_mono_condensed_black"},
        {62, "thesis"},
        {63, "ticket_de_caisse"},
        {64, "times_new_roman"},
        {65, "trajan"},
        {66, "trinite"},
        {67, "univers"},
        {68, "verdana"},
        {69, "voltaire"},
        {70, "walbaum"},
        {71, "europa_gro_sb"},
        {72, "europa_gro_sb_light"},
        {73, "fe_schrift"},
        {74, "micr"},
        {75, "arabic_nile"},
        {76, "handwritten"},
        {77, "xits_math"},
        {78, "unknown_math"},
        {79, "ukdl_light"},
        {255, "any"},
    };
    return table;
}

}  // namespace ocr

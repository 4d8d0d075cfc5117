/*
 * Turns a result into XML text and rebuilds one from such text with tinyxml2. Writing walks
 * blocks, lines and characters and streams nested elements through a printer held in memory, so
 * opening and closing calls must pair up. Reading parses the text into a document, finds the root
 * and builds the lists from the inside out: characters, then lines, then blocks. Missing
 * attributes get defaults, and only blank or unparsable text or a missing root fails. No state is
 * kept between calls.
 */
#include "ocr/result/OcrResultXmlSerializer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

#include <tinyxml2.h>

#include "core/runtime/Log.h"
#include "ocr/result/NameTables.h"

namespace ocr {
namespace {

// Call it right after OpenElement and before a child is opened: the printer can add attributes
// only while the start tag is still open. The uncertainty goes out as 1 or 0, which the boolean
// query in readChar accepts.
void pushCharAttributes(tinyxml2::XMLPrinter& printer, const OcrChar& c) {
    printer.PushAttribute("value", static_cast<int>(c.value));
    printer.PushAttribute("isUncertain", c.isUncertain ? 1 : 0);
    printer.PushAttribute("quality", static_cast<int>(c.quality));
    printer.PushAttribute("height", static_cast<int>(c.height));
    if (const char* name = fontNames().nameOf(c.font)) {
        printer.PushAttribute("font", name);
    } else {
        // An id the table does not name goes out as its number, which the
        // reader accepts back.
        printer.PushAttribute("font", static_cast<int>(c.font));
    }
}

// The name table is asked first, then the text is tried as a decimal number that must use up the
// whole string and fit a byte. With no such names in the table, "7" gives 7, while "7x", "-1" and
// "300" are logged and give 0. A missing attribute gives 0 without a log entry.
uint8_t readFont(const tinyxml2::XMLElement* element) {
    const char* name = element->Attribute("font");
    if (name == nullptr) return 0;
    if (auto id = fontNames().idOf(name)) return *id;
    unsigned number = 0;
    const char* end = name + std::strlen(name);
    auto [ptr, ec] = std::from_chars(name, end, number);
    if (ec == std::errc() && ptr == end && ptr != name && number <= 255) return static_cast<uint8_t>(number);
    qzx::log(qzx::kLogWarning, "func", "line", __LINE__, "Unknown font name %s in OcrResult XML, using unknown", name);
    return 0;
}

// Value, uncertainty, quality, height and font of an "ocrChar" or a
// "variantChar", with the reader's defaults for missing attributes.
OcrChar readChar(const tinyxml2::XMLElement* element, const Box& box) {
    // The queries below leave a variable untouched when its attribute is missing or cannot be
    // converted, so these initial values are the defaults. An element without attributes reads as
    // uncertain, with quality 50 and height 0, not the height 10 of a fresh OcrChar.
    unsigned value = 0;
    bool uncertain = true;
    int quality = 50;
    unsigned height = 0;
    element->QueryUnsignedAttribute("value", &value);
    element->QueryBoolAttribute("isUncertain", &uncertain);
    element->QueryIntAttribute("quality", &quality);
    element->QueryUnsignedAttribute("height", &height);
    OcrChar c;
    c.box = box;
    c.value = static_cast<uint16_t>(value);
    // Clamped before the cast, because a plain cast would wrap: 300 becomes 100 here, not 44.
    c.quality = static_cast<uint8_t>(std::clamp(quality, 0, 100));
    c.font = readFont(element);
    c.score = 1.0f;
    c.height = static_cast<uint16_t>(height);
    c.isUncertain = uncertain;
    return c;
}

// Gives `missing` when the attribute is absent or not a number. The whole int16_t range is
// accepted, negative values included: -5 comes back as -5, while 40000 is logged and becomes 0.
int16_t readCoordinate(const tinyxml2::XMLElement* element, const char* name, int16_t missing) {
    int value = missing;
    element->QueryIntAttribute(name, &value);
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__,
                 "FIXME: OcrResult XML contains a negative integral box coordinate value!?");
        return 0;
    }
    return static_cast<int16_t>(value);
}

Box readBox(const tinyxml2::XMLElement* charElement) {
    const tinyxml2::XMLElement* element = charElement->FirstChildElement("boundingBox");
    if (element == nullptr) return Box{};
    Box box;
    // A box element without a position gets -1, and one without a size gets 0 and so has no area.
    // This differs from a character with no box element, which gets a default Box.
    box.x = readCoordinate(element, "x", -1);
    box.y = readCoordinate(element, "y", -1);
    box.width = readCoordinate(element, "width", 0);
    box.height = readCoordinate(element, "height", 0);
    return box;
}

// True for an empty string as well. The bytes are read as unsigned because std::isspace is
// undefined for negative values, which UTF-8 bytes above 127 would be where char is signed.
bool onlyWhitespace(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (!std::isspace(*p)) return false;
    }
    return true;
}

}  // namespace

std::string OcrResultXmlSerializer::write(const OcrResult& result, int& status) {
    qzx::log(qzx::kLogWarning, "func", "line", __LINE__, "Deprecated functionality - switch to OcrResultJsonSerializer");
    tinyxml2::XMLPrinter printer(nullptr, false);
    printer.OpenElement("ocrResult");
    // The counts written here and on blocks and lines are information for people and other tools;
    // `read` goes by the elements it finds.
    printer.PushAttribute("blocks", static_cast<int>(result.blocks_.size()));
    for (const OcrBlock& block : result.blocks_) {
        printer.OpenElement("ocrBlock");
        printer.PushAttribute("lines", static_cast<unsigned>(block.lines_.size()));
        for (const OcrLine& line : block.lines_) {
            printer.OpenElement("ocrLine");
            printer.PushAttribute("characters", static_cast<unsigned>(line.chars_.size()));
            for (const CharWithVariants& position : line.chars_) {
                const OcrChar& c = position.char_;
                printer.OpenElement("ocrChar");
                pushCharAttributes(printer, c);
                printer.OpenElement("boundingBox");
                printer.PushAttribute("x", static_cast<int>(c.box.x));
                printer.PushAttribute("y", static_cast<int>(c.box.y));
                printer.PushAttribute("width", static_cast<int>(c.box.width));
                printer.PushAttribute("height", static_cast<int>(c.box.height));
                printer.CloseElement();
                // Without alternatives the element is left out, and `read` takes its absence as an
                // empty list. A variant's own box is not written.
                if (!position.variants_.empty()) {
                    printer.OpenElement("variants");
                    for (const OcrChar& variant : position.variants_) {
                        printer.OpenElement("variantChar");
                        pushCharAttributes(printer, variant);
                        printer.CloseElement();
                    }
                    printer.CloseElement();
                }
                printer.CloseElement();
            }
            printer.CloseElement();
        }
        printer.CloseElement();
    }
    printer.CloseElement();
    status = kOk;
    // CStrSize counts the terminating NUL, which must not become part of the string.
    return std::string(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

OcrResult OcrResultXmlSerializer::read(const char* text, int& status) {
    // The null test has to come first, since onlyWhitespace reads through the pointer.
    if (text == nullptr || onlyWhitespace(text)) {
        status = kMalformedText;
        return OcrResult();
    }
    tinyxml2::XMLDocument document;
    if (document.Parse(text) != tinyxml2::XML_SUCCESS) {
        status = kMalformedText;
        return OcrResult();
    }
    // Looks at top-level elements only and passes over a declaration or comment in front of the
    // root.
    const tinyxml2::XMLElement* root = document.FirstChildElement("ocrResult");
    if (root == nullptr) {
        status = kNoResultElement;
        return OcrResult();
    }
    // From here on nothing changes the status: elements with other names are skipped, and a root
    // without blocks gives an empty result with status 0.
    status = kOk;
    std::list<OcrBlock> blocks;
    for (auto* blockElement = root->FirstChildElement("ocrBlock"); blockElement != nullptr;
         blockElement = blockElement->NextSiblingElement("ocrBlock")) {
        std::list<OcrLine> lines;
        for (auto* lineElement = blockElement->FirstChildElement("ocrLine"); lineElement != nullptr;
             lineElement = lineElement->NextSiblingElement("ocrLine")) {
            std::list<CharWithVariants> chars;
            for (auto* charElement = lineElement->FirstChildElement("ocrChar"); charElement != nullptr;
                 charElement = charElement->NextSiblingElement("ocrChar")) {
                const Box box = readBox(charElement);
                CharWithVariants position{readChar(charElement, box), {}};
                if (auto* variants = charElement->FirstChildElement("variants")) {
                    for (auto* variant = variants->FirstChildElement("variantChar"); variant != nullptr;
                         variant = variant->NextSiblingElement("variantChar")) {
                        // Variants take over the box of their character, the only box stored for a
                        // position.
                        position.variants_.push_back(readChar(variant, box));
                    }
                }
                chars.push_back(std::move(position));
            }
            // The empty box leaves the line marked as not calculated; blocks and the page are
            // built the same way until the call to calculateBox fills them all in.
            lines.emplace_back(std::move(chars), Box{});
        }
        blocks.emplace_back(std::move(lines), Box{});
    }
    OcrResult result(std::move(blocks), Box{}, false);
    result.calculateBox(true);
    return result;
}

}  // namespace ocr

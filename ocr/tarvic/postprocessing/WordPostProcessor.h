#pragma once
// Makes the characters of a word follow one class pattern (letters, capitals,
// lower case, digits, a capitalised word or a serial number) when their own
// candidates allow it at a small loss of score; a word that follows a number
// takes the digits whenever they fit. Outside a zone model's result a lone
// one between capitals then becomes an I. Then a letter O beside a digit
// that is no wider than the line's digits, or between two digits, becomes a
// zero. In a zone model's
// result letters and digits mix anywhere in a line, so there a character read
// with confidence keeps its reading.

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/tarvic/postprocessing/PostProcessor.h"
#include "ocr/tarvic/postprocessing/SpecialCasePostProcessor.h"

namespace ocr {

class CharClassFunctor {
public:
    explicit CharClassFunctor(std::string name) : name_(std::move(name)) {}
    virtual ~CharClassFunctor() = default;
    /// The candidate may stand at `position` (0-based) of a word.
    virtual bool accepts(const TarvicCandidate& candidate, int32_t position) const = 0;

    std::string name_;
};

class AlphaFunctor : public CharClassFunctor {
public:
    AlphaFunctor() : CharClassFunctor("AlphaFunctor") {}
    bool accepts(const TarvicCandidate& candidate, int32_t position) const override;
};

class UpperFunctor : public CharClassFunctor {
public:
    UpperFunctor() : CharClassFunctor("UpperFunctor") {}
    bool accepts(const TarvicCandidate& candidate, int32_t position) const override;
};

class LowerFunctor : public CharClassFunctor {
public:
    LowerFunctor() : CharClassFunctor("LowerFunctor") {}
    bool accepts(const TarvicCandidate& candidate, int32_t position) const override;
};

class DigitFunctor : public CharClassFunctor {
public:
    DigitFunctor() : CharClassFunctor("DigitFunctor") {}
    bool accepts(const TarvicCandidate& candidate, int32_t position) const override;
};

class CapitalFunctor : public CharClassFunctor {
public:
    CapitalFunctor() : CharClassFunctor("CapitalFunctor") {}
    bool accepts(const TarvicCandidate& candidate, int32_t position) const override;
};

class SerialFunctor : public CharClassFunctor {
public:
    SerialFunctor() : CharClassFunctor("SerialFunctor") {}
    bool accepts(const TarvicCandidate& candidate, int32_t position) const override;
};

/// One pattern tried on one word.
struct WordMatch {
    const CharClassFunctor* functor = nullptr;
    bool ok = false;
    /// The largest finite float for a failed match.
    float loss = 3.4028235e38f;
    int32_t changes = 0;
    /// The chosen candidate of every character, in order.
    std::vector<const TarvicCandidate*> chosen;
};

class WordPostProcessor : public PostProcessor {
public:
    using CharIterator = std::list<TarvicChar>::iterator;

    /// Creates the Alpha, Upper, Lower, Digit, Capital and Serial patterns.
    explicit WordPostProcessor(TarvicModelStorage* storage);

    /// With wordProcessingEnabled_: outside a zone model's result a line's
    /// same-shape capitals as low as its small letters turn small first
    /// (readSameShapeCapitalsAsSmall); cuts every line into words at
    /// separators and handles each, and then the capitals the words read for
    /// digits are measured the same; outside a zone model's result every line's flagged
    /// capitals I then become ones (readFlaggedIAsOne), and after them the
    /// lone ones among capitals of each word become I (readLoneOneAsI): a
    /// flag is no proof in a word of letters; a one between small letters
    /// becomes an i or an l (readOneAmongSmallAsLetter). Then an account
    /// number's groups take their shape (readIbanGroups), the halves of a
    /// vehicle number split by a gap join (joinVinHalves), and each token
    /// between white space of a vehicle number's shape or a number's takes
    /// characters its places allow (dropVinSpeck, readVinAlphabet,
    /// readNumberPlaces, readDateMarks). Last, the line's number marks
    /// are settled again (settleNumberMarks), now that the words' digits
    /// are read: a zero read O split a number's last group ("2.475.7O").
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// The stem stands at its line's cap height where the line's heights
    /// tell it (standsAtCapHeight).
    using CapitalStemTest = std::function<bool(const TarvicChar&)>;

    /// Rewrites the word [first, end) by the pattern that fits it best. With
    /// `keepCertain` a match that would change a certain character is not
    /// applied: the word keeps its reading. A `glued` word follows another
    /// through a glue mark (isGlue) and is never taken as capitalised.
    /// An `afterNumber` word follows a number (isNumber) through a
    /// separator that continues one (followsNumber): it takes the digit
    /// pattern whenever its candidates allow it ("1070 OO", "2063-Ol-15").
    /// An I that `atCapHeight` finds at its line's cap height keeps its
    /// reading against the pattern ("McIntosh" is no "Mclntosh").
    void processWord(CharIterator first, CharIterator end, bool keepCertain = false, bool glued = false,
                     bool afterNumber = false, const CapitalStemTest& atCapHeight = {}) const;
    /// The word is read as kNumberMinDigits or more digits.
    static bool isNumber(CharIterator first, CharIterator end);
    static constexpr int32_t kNumberMinDigits = 2;
    /// A space or a hyphen, which continue a number in groups ("DE89 3704",
    /// "2024-05-17").
    static bool followsNumber(int32_t value);
    static WordMatch matchWord(const CharClassFunctor& functor, CharIterator first, CharIterator end);
    /// Every character of the word [first, end) takes its candidate chosen
    /// by the match.
    static void applyMatch(const WordMatch& match, CharIterator first, CharIterator end);

    /// In a word read as capitals and digits only, the match would turn a
    /// digit of a run of kDigitRunKept or more digits (as read) into another
    /// class ("DE10" into "DEIO", "0321" into "032I"). Such a word keeps its
    /// reading: a run of digits is a number, where one digit among capitals
    /// ("0CR") may be a letter.
    static bool breaksDigitRun(const WordMatch& match, CharIterator first, CharIterator end);
    static constexpr int32_t kDigitRunKept = 2;

    /// In the word [first, end) of capitals and one digit, a one standing
    /// between two capitals becomes its best candidate of the capital I
    /// when that scores within kLoneOneScore of its own ("PA1D", "ZT1WX"):
    /// a serif I reads as a one, and a word of letters holds no lone digit.
    static void readLoneOneAsI(CharIterator first, CharIterator end);
    static constexpr float kLoneOneScore = 0.15f;

    /// A stem read 1, l, I, f, !, | or t beside a small letter, with no digit
    /// beside it, whose top holds a dot blur ran into it (hasNotchedTop on
    /// the grey page) takes its i candidate: small photographed print joins
    /// an i's dot to its stem, and the stem reads as any of them ("wfthfn",
    /// "shopplng", "wtthin"); a t's stub and bar hold no lighter row. An f read more than kSureFMargin above its best 1, l or I
    /// keeps its hook. True when a stem changed.
    static bool readNotchedStemAsI(CharIterator first, CharIterator end, const cv::Mat& page);

    /// In the word [first, end) of letters and one digit, a one between two
    /// small letters becomes a letter: an i when it stands no higher than
    /// kDotlessIHeight times the small letters of its word without ascender
    /// (kXHeightLetters, their median height), an l otherwise or without
    /// such a letter; its best candidate of the letter, or, without one, it
    /// and its candidates of the one are recoded. A serif l's flag reads as a
    /// one's ("Who1e"), and so does an i's that lost its dot ("Pa1d"); a word
    /// of small letters holds no lone digit inside it. True when it changed.
    static bool readOneAmongSmallAsLetter(CharIterator first, CharIterator end);

    /// The letter a stem of the word [first, end) stands for: an i when it
    /// stands no higher than kDotlessIHeight times the median height of the
    /// word's small letters without ascender (kXHeightLetters), an l
    /// otherwise or without such a letter.
    static char16_t stemLetter(CharIterator first, CharIterator end, const TarvicChar& stem);

    /// In the word [first, end) of letters, a capital I or an l after a small
    /// letter, at the word's end or before another small letter, becomes the
    /// letter its height tells (stemLetter; its best candidate of it, else
    /// recoded): a sans l is the same stem as the I ("TotaI"), a word holds
    /// no capital after its small letters but in names, and an l as low as
    /// the small letters is an i that lost its dot ("Pald"; read uncertain: a
    /// sure l keeps its reading). An I that `atCapHeight` finds at the cap
    /// height keeps its reading ("McIntosh"). True when it changed.
    static bool readStemAfterSmallAsLetter(CharIterator first, CharIterator end,
                                           const CapitalStemTest& atCapHeight = {});
    /// In the word [first, end), a stem read 1 or I after a small letter
    /// that `risesAbove` finds standing above the height of its reading
    /// (risesAboveReading) becomes an l (its best candidate of it, else
    /// recoded): a serif l's top serif reads as a one's flag, or as a
    /// capital's serif, where the word's neighbours do not settle it
    /// ("Subtota1", "inc1.", "bi11ing"). A one at the digits' height stays
    /// ("Win10"). True when it changed.
    static bool readRisenStemAsL(CharIterator first, CharIterator end, const CapitalStemTest& risesAbove);
    /// A name's capital after "Mc": in the word [first, end) of letters
    /// beginning with a capital M and a small c, a stem read I or l before
    /// another small letter is the capital I ("McIntosh", "McIver"), which a
    /// sans face draws as its l and no word spells as "Mcl". ("Mac" is left
    /// as read: "MacInnes" and "Maclean" are both names.) True when it
    /// changed.
    static bool readStemAfterMcAsCapital(CharIterator first, CharIterator end);
    /// In the word [first, end) of a capital, then stems read I, l or 1, then
    /// kSmallAfterStems or more small letters and nothing else, each stem
    /// becomes the letter its height tells (stemLetter; its best candidate
    /// of it, else recoded; a certain stem is not made an i): a serif l
    /// after a capital reads as a capital I or a one ("PIease", "C1audia",
    /// "IIIinois"), where no word holds a capital or a digit between its
    /// capital and its small letters. True when it changed.
    static bool readStemAfterCapitalAsLetter(CharIterator first, CharIterator end);
    /// A word [first, end) of a stem read l, then a small consonant of
    /// kConsonantsAfterCapitalI, then small letters only, a vowel among them,
    /// begins with a capital I: no word begins with an
    /// l before such a consonant ("lnvoice", "lssue date", "ldentity" of a
    /// geometric sans, whose I and l are one stem as high), many with an I.
    /// The stem takes its I candidate, else is recoded, unless `atAscender`
    /// finds it standing at the line's ascender height, above its capitals.
    /// Abbreviations hold no vowel ("lbs", "ltd"). True when it changed.
    static bool readInitialStemAsCapitalI(CharIterator first, CharIterator end, const CapitalStemTest& atAscender);
    /// An l starts words before a vowel, a y, an l ("llama"), a j ("ljubav")
    /// or an h ("lhe"), never before these.
    static constexpr std::u16string_view kConsonantsAfterCapitalI = u"bcdfgkmnrstvz";
    /// Two small letters after the stems make a word of them ("Flo" from
    /// "FIo"); a single one may close a code ("A1b").
    static constexpr int32_t kSmallAfterStems = 2;
    /// A dotless i stands as high as the small letters (1.0 to 1.05 of them
    /// in the receipts' serif faces), an l rises to the ascenders, 1.35
    /// times them and more.
    static constexpr float kDotlessIHeight = 1.2f;
    /// The readings of a stem whose dot blur ran into it (readNotchedStemAsI).
    static constexpr std::u16string_view kNotchedStemReadings = u"1lIf!|t";
    /// An f read more than this above its best 1, l or I is sure of its hook:
    /// such a stem in small photographed print reads all four within 0.02,
    /// a sans f of 24 pixels and more 0.2 and more above them.
    static constexpr float kSureFMargin = 0.1f;

    /// In the word [first, end), a small letter of kSameShapeCases or
    /// kBelowCapitalLetters whose other characters are kCapitalsAround or
    /// more capital letters and nothing else, at least kCapitalHeightShare
    /// of their median height, takes its capital: its best candidate of it,
    /// or, without one, it and its candidates of the small letter are
    /// recoded (a letter of kBelowCapitalLetters: see there). A word of capitals
    /// holds no small letter as high as they are; the word pattern kept it,
    /// the small reading being the better one ("ToTAL": the case step had
    /// weighed a photographed serif O against the blobs of its line before
    /// the splits read them). True when it changed.
    static bool readSmallAmongCapitals(CharIterator first, CharIterator end);
    /// Small letters that stand below the capitals and whose capitals have
    /// another shape: one of them as high as its capitals takes the best
    /// capital among its candidates, and keeps its reading without one (a
    /// photographed sans L cut with a sliver of the A before it read t, 29
    /// rows high beside capitals of 30, its L 0.14 below the t).
    static constexpr std::u16string_view kBelowCapitalLetters = u"t";
    /// Small letters stand at most 0.85 of the height of the capitals beside
    /// them even photographed; the O read o among capitals measured 0.95 to
    /// 0.97 of them, a sans X read x at the end of its word 1.13.
    static constexpr float kCapitalHeightShare = 0.9f;
    static constexpr size_t kCapitalsAround = 2;

    /// A token (a run of characters between white space) of kVinLength
    /// characters, at most kVinForeignMax of them outside a vehicle number's
    /// alphabet (capitals but I, O and Q, and digits) and holding both a
    /// capital and a digit of it, is a vehicle number: each character outside
    /// the alphabet (a serif one read I, a zero read O, a nine read q, a
    /// seven read '/') takes its best candidate inside it. The alphabet
    /// forces the change, so certainty does not keep the reading; a
    /// character without such a candidate keeps it. True when one changed.
    /// Before that, a small letter of kVinSmallCapitals standing at least
    /// kCapitalHeightShare of the median height of the token's characters
    /// of the alphabet is its capital: a vehicle number is written in
    /// capitals, and these small letters differ from their capitals by
    /// their height alone (a photographed U read u, "uVH36BKK759740851"), or
    /// for j by a dot as well, which a sans J whose hook reaches below the
    /// baseline need not show to be read j ("JVj53SDK166377637"); a
    /// candidate of another glyph is no closer reading of them.
    static bool readVinAlphabet(CharIterator first, CharIterator end);
    static constexpr std::u16string_view kVinSmallCapitals = u"cjsuvwxz";
    static constexpr int32_t kVinLength = 17;
    static constexpr int32_t kVinForeignMax = 3;
    /// A capital or digit a vehicle number may hold.
    static bool inVinAlphabet(int32_t value);
    /// Two tokens of the line joined by one white space character that
    /// together make a vehicle number's shape (as readVinAlphabet takes it)
    /// and of which one mixes capitals and digits of its alphabet are one
    /// vehicle number split by a gap ("ZU A29DYT441864037", the gap after a
    /// joined U; "ASC71GLM 126023109"): the space goes. A word of letters or
    /// a number beside another ("TEL 00493012345678") is no half of one.
    /// True when a space went.
    static bool joinVinHalves(TarvicLine& line);
    /// A token [first, end) of kVinLength + 1 characters holding one full
    /// stop or comma between two characters of the alphabet, the others of a
    /// vehicle number's shape, holds a speck of the paper read as that mark
    /// ("AAR82AGD13583209.8", "FJK34WTN1,02207583"): a vehicle number holds
    /// no mark. The mark goes; true when it went.
    static bool dropVinSpeck(TarvicLine& line, CharIterator first, CharIterator end);

    /// A token of groups of digits joined by kNumberShapeMarks or more
    /// hyphens, full stops or commas, holding kNumberShapeDigits or more
    /// digits and one letter (a date, an amount: "2059-O4-21", "2,79t.00",
    /// "o,647.18"), has digits in all its places: the letter takes its best
    /// digit candidate, certain or not; without one it keeps its reading.
    /// True when it changed.
    static bool readNumberPlaces(CharIterator first, CharIterator end);
    static constexpr int32_t kNumberShapeMarks = 2;
    static constexpr int32_t kNumberShapeDigits = 4;

    /// The match would change a certain character of the word.
    static bool changesCertain(const WordMatch& match, CharIterator first, CharIterator end);
    /// The character's class separates words: a separator mark, '@' or
    /// white space.
    static bool isSeparator(int32_t value);
    /// '@' and the full stop, which join the words of an address
    /// ("name@host.com") into one token.
    static bool isGlue(int32_t value);
    /// The 22 punctuation marks that separate words (low 16 bits compared).
    static bool isSeparatorMark(int32_t value);

    std::vector<std::unique_ptr<CharClassFunctor>> functors_;
    /// Tried on every "O" of a line once its words are handled, again
    /// while it turns one: a zero gives the O beside it a digit neighbour.
    LetterOToZeroRule zeroRule_;
    /// Measures the baseline and the line's heights for the stems read l.
    std::unique_ptr<CasePostProcessor> casePostProcessor_;
};

}  // namespace ocr

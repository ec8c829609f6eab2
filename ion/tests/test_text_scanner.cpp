// Text scanner: token kinds, numbers, keywords, timestamps, strings, escapes, lobs,
// comments, push-back and positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ion_errors.h"
#include "ion_scanner.h"
#include "ion_stream.h"

namespace {

// A scanner over a copy of the text, with its own value buffer.
struct Scan {
    // The stream is opened over this string's bytes, so the copy must stay unchanged while the
    // scanner is in use. A Scan must not be copied either: both copies would hold the same stream
    // and close it twice.
    std::string text;
    std::vector<BYTE> buffer;
    ION_STREAM *stream = nullptr;
    ION_SCANNER sc;

    explicit Scan(std::string t, SIZE buffer_size = 256) : text(std::move(t)), buffer((size_t)buffer_size)
    {
        // The length is passed twice, as the size of the buffer and as its filled part. The check
        // is an EXPECT because a constructor cannot use ASSERT, which returns from the function.
        EXPECT_EQ(ion_stream_open_buffer((BYTE *)text.data(), (SIZE)text.size(), (SIZE)text.size(), TRUE,
                                         &stream),
                  0);
        ion_scanner_open(&sc, stream, buffer.data(), buffer_size);
    }
    ~Scan() { ion_stream_close(stream); }

    iERR next(ION_SUB_TYPE *token) { return ion_scanner_next_token(&sc, token); }
    // Uses the stored length, not a terminator. It is meaningful after tokens whose text goes to
    // the value buffer, such as numbers, or after ion_scanner_read_to_image.
    std::string image() const
    {
        return std::string((const char *)sc._value_image.value, (size_t)sc._value_image.length);
    }
    // The value still in the stream, in pieces of the given size.
    iERR read_all(std::string *out, SIZE piece = 64)
    {
        // Calls the scanner until it reports done or fails. After an error, out still holds the
        // pieces that came before it, so callers compare the text only on success.
        std::vector<BYTE> buf((size_t)piece);
        out->clear();
        for (;;) {
            SIZE got = 0;
            BOOL done = FALSE;
            iERR err = ion_scanner_read_piece(&sc, buf.data(), piece, &got, &done);
            if (err) return err;
            out->append((const char *)buf.data(), (size_t)got);
            if (done) return IERR_OK;
            // A call that gives no bytes and is not done would repeat for ever, so it is turned
            // into an error that the test can report.
            if (got == 0 && piece > 0) return IERR_INVALID_STATE;   // no progress
        }
    }
};

// Tokens are compared by name so that a failure prints words in place of numbers.
const char *kind_name(ION_SUB_TYPE t) { return ion_token_kind(t)->name; }

// ---------------------------------------------------------------- single tokens

struct TokenCase {
    const char *text;
    ION_SUB_TYPE token;   // IST_ERROR when err is expected
    iERR err;
    const char *image;    // the token text left in the value buffer, or null
};

// Scans the first token of each text with a fresh scanner. Where an image is given, the token's
// characters must also be in the value buffer exactly as they stood in the input.
TEST(ScannerTokens, FirstTokenOfText)
{
    // Many rows differ only in what follows the token. nullx is a plain symbol, but once null is
    // followed by a dot a complete type name must come next, so null.in fails. 12 may be ended by
    // a comment but not by a bare slash. A time of day needs an offset, while a date may end with
    // or without T. The three bytes EF BB BF are skipped at the start, and two of them alone are
    // an error.
    const TokenCase cases[] = {
        {"nullx", IST_SYMBOL_PLAIN, 0, nullptr},
        {"null ", IST_NULL_NULL, 0, nullptr},
        {"null", IST_NULL_NULL, 0, nullptr},
        {"null.int", IST_NULL_INT, 0, nullptr},
        {"null.struct,", IST_NULL_STRUCT, 0, nullptr},
        {"null.null", IST_NULL_NULL, 0, nullptr},
        {"null.timestamp)", IST_NULL_TIMESTAMP, 0, nullptr},
        {"null.foo", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"null.in", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"null.intx1", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"null.", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"nan", IST_NAN, 0, nullptr},
        {"nanx", IST_SYMBOL_PLAIN, 0, nullptr},
        {"true]", IST_BOOL_TRUE, 0, nullptr},
        {"false", IST_BOOL_FALSE, 0, nullptr},
        {"truex", IST_SYMBOL_PLAIN, 0, nullptr},
        {"+inf", IST_PLUS_INF, 0, nullptr},
        {"-inf", IST_MINUS_INF, 0, nullptr},
        {"+infinity", IST_SYMBOL_EXTENDED, 0, nullptr},
        {"0x1F", IST_INT_POS_HEX, 0, "0x1F"},
        {"-0x1F", IST_INT_NEG_HEX, 0, "-0x1F"},
        {"0X1f ", IST_INT_POS_HEX, 0, "0X1f"},
        {"0x", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"007", IST_ERROR, IERR_LEADING_ZERO, nullptr},
        {"-007", IST_ERROR, IERR_LEADING_ZERO, nullptr},
        {"0", IST_INT_POS_DECIMAL, 0, "0"},
        {"-12", IST_INT_NEG_DECIMAL, 0, "-12"},
        {"0.5", IST_DECIMAL, 0, "0.5"},
        {"1.", IST_DECIMAL, 0, "1."},
        {"1e3", IST_FLOAT_64, 0, "1e3"},
        {"-1.5E-3", IST_FLOAT_64, 0, "-1.5E-3"},
        {"1d3", IST_DECIMAL_D, 0, "1d3"},
        {"1.25D+2", IST_DECIMAL_D, 0, "1.25D+2"},
        {"1e", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"12abc", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"12/*c*/", IST_INT_POS_DECIMAL, 0, "12"},
        {"12/3", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"2007-01-01T10:00 ", IST_ERROR, IERR_INVALID_TIMESTAMP, nullptr},
        {"2007-01-01", IST_TIMESTAMP_DAY, 0, "2007-01-01"},
        {"2007-01-01T", IST_TIMESTAMP_DAY, 0, "2007-01-01T"},
        {"2007T", IST_TIMESTAMP_YEAR, 0, "2007T"},
        {"2007-02T", IST_TIMESTAMP_MONTH, 0, "2007-02T"},
        {"2007-01-01T10:00Z", IST_TIMESTAMP_TIME, 0, "2007-01-01T10:00Z"},
        {"2007-01-01T10:00:30+01:00", IST_TIMESTAMP_WITH_SECS, 0, "2007-01-01T10:00:30+01:00"},
        {"2007-01-01T10:00:30.25-08:00", IST_TIMESTAMP_WITH_FRAC_SECS, 0, "2007-01-01T10:00:30.25-08:00"},
        {"-2007-01-01", IST_ERROR, IERR_INVALID_TIMESTAMP, nullptr},
        {"207-01-01", IST_ERROR, IERR_INVALID_TIMESTAMP, nullptr},
        {"2007-1-01", IST_ERROR, IERR_INVALID_TIMESTAMP, nullptr},
        {"2007-01-01x", IST_ERROR, IERR_INVALID_TIMESTAMP, nullptr},
        {"\"s\"", IST_STRING_PLAIN, 0, nullptr},
        {"'s'", IST_SYMBOL_QUOTED, 0, nullptr},
        {"''", IST_SYMBOL_QUOTED, 0, nullptr},
        {"'''s'''", IST_STRING_LONG, 0, nullptr},
        {"{{", IST_DOUBLE_BRACE, 0, nullptr},
        {"{a", IST_STRUCT, 0, nullptr},
        {"}", IST_CLOSE_SINGLE_BRACE, 0, nullptr},
        {"(", IST_SEXP, 0, nullptr},
        {")", IST_CLOSE_PAREN, 0, nullptr},
        {"[", IST_LIST, 0, nullptr},
        {"]", IST_CLOSE_BRACKET, 0, nullptr},
        {",", IST_COMMA, 0, nullptr},
        {":", IST_SINGLE_COLON, 0, nullptr},
        {"<=", IST_SYMBOL_EXTENDED, 0, nullptr},
        {"abc", IST_SYMBOL_PLAIN, 0, nullptr},
        {"$ion_1_0", IST_SYMBOL_PLAIN, 0, nullptr},
        {"_x", IST_SYMBOL_PLAIN, 0, nullptr},
        {"", IST_EOF, 0, nullptr},
        {" \t\r\n // line\n /* block */ ", IST_EOF, 0, nullptr},
        {"\xEF\xBB\xBF" "1", IST_INT_POS_DECIMAL, 0, "1"},
        {"\xEF\xBB", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"\x01", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"\\", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"\xC3\xA9", IST_ERROR, IERR_INVALID_VALUE_START, nullptr},
        {"/* open", IST_ERROR, IERR_UNEXPECTED_EOF, nullptr},
    };
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(c.text);
        Scan s(c.text);
        // Starts as a value that no row expects, so a call that leaves the token unset is noticed.
        ION_SUB_TYPE token = IST_NONE;
        iERR err = s.next(&token);
        EXPECT_EQ(err, c.err);
        // After an error neither token nor image is checked; IST_ERROR in the table just marks
        // such rows.
        if (c.err) continue;
        EXPECT_STREQ(kind_name(token), kind_name(c.token));
        if (c.image) {
            EXPECT_EQ(s.image(), c.image);
        }
    }
}

// Reads token after token up to the end of input. This shows where one token stops and the next
// begins when nothing separates them: in 'x''''y''' the second quote closes the symbol and the
// next three open a long string.
TEST(ScannerTokens, SequencesAndWhatTheyLeaveInTheStream)
{
    struct Case {
        const char *text;
        std::vector<ION_SUB_TYPE> tokens;
    } cases[] = {
        {"(a+b)", {IST_SEXP, IST_SYMBOL_PLAIN, IST_SYMBOL_EXTENDED, IST_SYMBOL_PLAIN, IST_CLOSE_PAREN, IST_EOF}},
        {"a::b", {IST_SYMBOL_PLAIN, IST_SINGLE_COLON, IST_SINGLE_COLON, IST_SYMBOL_PLAIN, IST_EOF}},
        {"{a:1,b:-2}", {IST_STRUCT, IST_SYMBOL_PLAIN, IST_SINGLE_COLON, IST_INT_POS_DECIMAL, IST_COMMA,
                        IST_SYMBOL_PLAIN, IST_SINGLE_COLON, IST_INT_NEG_DECIMAL, IST_CLOSE_SINGLE_BRACE, IST_EOF}},
        {"null.list[nullx]", {IST_NULL_LIST, IST_LIST, IST_SYMBOL_PLAIN, IST_CLOSE_BRACKET, IST_EOF}},
        {"1//c\r\n2/*x*/3", {IST_INT_POS_DECIMAL, IST_INT_POS_DECIMAL, IST_INT_POS_DECIMAL, IST_EOF}},
        {"-a", {IST_SYMBOL_EXTENDED, IST_SYMBOL_PLAIN, IST_EOF}},
        {"'x''''y'''", {IST_SYMBOL_QUOTED, IST_STRING_LONG, IST_EOF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Scan s(c.text);
        for (ION_SUB_TYPE want : c.tokens) {
            ION_SUB_TYPE token = IST_NONE;
            ASSERT_EQ(s.next(&token), 0);
            EXPECT_STREQ(kind_name(token), kind_name(want));
            // These tokens leave their text in the stream. It has to be skipped before the next
            // token is asked for, while numbers and punctuation need no such step.
            if (ion_token_kind(token)->state == IST_STATE_IN_STREAM || token == IST_SYMBOL_PLAIN ||
                token == IST_SYMBOL_QUOTED) {
                ASSERT_EQ(ion_scanner_skip_value(&s.sc), 0);
            }
        }
    }
}

// A symbol token reports just the kind; the text is read afterwards. Operator characters run
// together, so <=> is one symbol, while a+b splits into three. $10 comes back as its characters,
// not as a looked-up id.
TEST(ScannerTokens, PlainAndOperatorSymbolTexts)
{
    Scan s("(a+b <=> $10)");
    const char *texts[] = {"a", "+", "b", "<=>", "$10"};
    ION_SUB_TYPE token = IST_NONE;
    ASSERT_EQ(s.next(&token), 0);
    for (const char *want : texts) {
        ASSERT_EQ(s.next(&token), 0);
        std::string got;
        ASSERT_EQ(s.read_all(&got), 0);
        EXPECT_EQ(got, want);
    }
    ASSERT_EQ(s.next(&token), 0);
    EXPECT_EQ(token, IST_CLOSE_PAREN);
}

// One token can be pushed back, and the next call returns it again. A number keeps its text in the
// value buffer meanwhile, and a symbol's text can still be read from the stream afterwards.
TEST(ScannerTokens, PushedBackTokenComesBackWithItsText)
{
    Scan s("123 abc");
    ION_SUB_TYPE token = IST_NONE;
    ASSERT_EQ(s.next(&token), 0);
    ASSERT_EQ(token, IST_INT_POS_DECIMAL);
    ASSERT_EQ(ion_scanner_unread_token(&s.sc, token), 0);
    EXPECT_EQ(ion_scanner_unread_token(&s.sc, token), IERR_INVALID_STATE);   // one at a time
    // Cleared so that the old value cannot pass for the token that comes back.
    token = IST_NONE;
    ASSERT_EQ(s.next(&token), 0);
    EXPECT_EQ(token, IST_INT_POS_DECIMAL);
    EXPECT_EQ(s.image(), "123");
    ASSERT_EQ(s.next(&token), 0);
    ASSERT_EQ(token, IST_SYMBOL_PLAIN);
    ASSERT_EQ(ion_scanner_unread_token(&s.sc, token), 0);
    ASSERT_EQ(s.next(&token), 0);
    std::string text;
    ASSERT_EQ(s.read_all(&text), 0);
    EXPECT_EQ(text, "abc");
}

TEST(ScannerTokens, NumberLongerThanTheValueBufferGives18)
{
    // Forty digits cannot fit in a value buffer of 32 bytes, and the scanner reports that instead
    // of cutting the number short.
    Scan s(std::string(40, '7'), 32);
    ION_SUB_TYPE token = IST_NONE;
    EXPECT_EQ(s.next(&token), IERR_TOKEN_TOO_LONG);
}

TEST(ScannerTokens, LinesAndPositions)
{
    Scan s("a\r\n  b\rc\n d");
    ION_SUB_TYPE token = IST_NONE;
    struct Want {
        POSITION start;
        int32_t line;
    } want[] = {{0, 1}, {5, 2}, {7, 3}, {10, 4}};
    for (const Want &w : want) {
        ASSERT_EQ(s.next(&token), 0);
        EXPECT_EQ(s.sc.token_start, w.start);
        EXPECT_EQ(s.sc.line, w.line);
        ASSERT_EQ(ion_scanner_skip_value(&s.sc), 0);
        // The symbols are one byte long, so the position after skipping one is its start plus 1.
        EXPECT_EQ(ion_scanner_position(&s.sc), w.start + 1);
    }
}

// The check passes over white space and comments and takes the two colons if they are there. If it
// finds a single colon, that colon must still come out as the next token, or a field separator
// would be lost.
TEST(ScannerTokens, DoubleColonCheckLeavesOtherTextInPlace)
{
    Scan s("a /* c */ :: b : c");
    ION_SUB_TYPE token = IST_NONE;
    BOOL found = FALSE;
    ASSERT_EQ(s.next(&token), 0);
    ASSERT_EQ(ion_scanner_skip_value(&s.sc), 0);
    ASSERT_EQ(ion_scanner_check_double_colon(&s.sc, &found), 0);
    EXPECT_TRUE(found);
    ASSERT_EQ(s.next(&token), 0);
    ASSERT_EQ(ion_scanner_skip_value(&s.sc), 0);
    ASSERT_EQ(ion_scanner_check_double_colon(&s.sc, &found), 0);
    EXPECT_FALSE(found);
    ASSERT_EQ(s.next(&token), 0);
    EXPECT_EQ(token, IST_SINGLE_COLON);
}

// ---------------------------------------------------------------- strings and symbols

struct TextCase {
    const char *text;   // one token followed by its value
    iERR err;
    std::string value;
};

// Runs each case through a fresh scanner and reads the value in pieces of the given size. The
// cases are the same for any piece size, so errors and text must not depend on it.
void check_texts(const TextCase *cases, size_t n, SIZE piece)
{
    for (size_t i = 0; i < n; i++) {
        const TextCase &c = cases[i];
        SCOPED_TRACE(c.text);
        Scan s(c.text);
        ION_SUB_TYPE token = IST_NONE;
        ASSERT_EQ(s.next(&token), 0);
        // The scanner returns {{ before it knows which kind of lob follows. Classifying looks at
        // the next characters and replaces the token with the kind, and must come before the value
        // is read.
        if (token == IST_DOUBLE_BRACE) {
            ASSERT_EQ(ion_scanner_classify_lob(&s.sc, &token), 0);
        }
        std::string got;
        EXPECT_EQ(s.read_all(&got, piece), c.err);
        // After an error, got may hold pieces from before the failure, so it is not compared.
        if (!c.err) {
            EXPECT_EQ(got, c.value);
        }
    }
}

const TextCase kStringCases[] = {
    {"\"abc\"", 0, "abc"},
    {"\"\"", 0, ""},
    {"'it\\'s'", 0, "it's"},
    {"\"a\\\"b\\\\c\\/\\?\"", 0, "a\"b\\c/?"},
    {"\"\\0\\a\\b\\f\\n\\r\\t\\v\"", 0, std::string("\0\a\b\f\n\r\t\v", 8)},
    {"\"\\x41\\xe9\"", 0, "A\xC3\xA9"},
    {"\"\\u20AC\"", 0, "\xE2\x82\xAC"},
    {"\"\\U0001F600\"", 0, "\xF0\x9F\x98\x80"},
    {"\"\\ud83d\\ude00\"", 0, "\xF0\x9F\x98\x80"},
    {"\"a\\\nb\"", 0, "ab"},
    {"\"a\\\r\nb\"", 0, "ab"},
    {"\"a\nb\"", IERR_NEWLINE_IN_STRING, ""},
    {"'a\nb'", IERR_NEWLINE_IN_STRING, ""},
    {"\"abc", IERR_UNEXPECTED_EOF, ""},
    {"\"\\uDC00\"", IERR_INVALID_UTF8_TEXT, ""},
    {"\"\\ud83d\"", IERR_INVALID_UTF8_TEXT, ""},
    {"\"\\ud83d\\u0041\"", IERR_INVALID_UTF8_TEXT, ""},
    {"\"\\U0000D800\"", IERR_INVALID_UTF8_TEXT, ""},
    {"\"\\U00110000\"", IERR_INVALID_ESCAPE, ""},
    {"\"\\q\"", IERR_INVALID_ESCAPE, ""},
    {"\"\\x4g\"", IERR_INVALID_ESCAPE, ""},
    {"\"\\u12", IERR_UNEXPECTED_EOF, ""},
    {"\"caf\xC3\xA9\"", 0, "caf\xC3\xA9"},
    {"'''ab''' '''cd'''", 0, "abcd"},
    {"'''ab'''\n/* between */ '''cd''' x", 0, "abcd"},
    {"'''a\nb'''", 0, "a\nb"},
    {"'''a'b''c'''", 0, "a'b''c"},
    {"'''a\\\nb'''", 0, "ab"},
    {"'''ab''' 'cd'", 0, "ab"},
    {"'''ab", IERR_UNEXPECTED_EOF, ""},
};

TEST(ScannerStrings, WholeValues)
{
    // 64 bytes is more than any expected value here.
    check_texts(kStringCases, sizeof kStringCases / sizeof kStringCases[0], 64);
}

TEST(ScannerStrings, PiecesOfOneAndTwoBytesGiveTheSameText)
{
    // A character of four bytes has to be handed out over several calls, and the scanner must
    // carry the rest from one call to the next. Escapes, surrogate pairs and the join between long
    // strings meet the same cuts.
    check_texts(kStringCases, sizeof kStringCases / sizeof kStringCases[0], 1);
    check_texts(kStringCases, sizeof kStringCases / sizeof kStringCases[0], 2);
}

TEST(ScannerStrings, LongStringsJoinAndTheNextTokenFollows)
{
    // To see whether another segment follows, the scanner has to look past the space at the quote
    // of 'e'. That one quote must remain for the next token.
    Scan s("'''ab''' '''cd''' 'e'");
    ION_SUB_TYPE token = IST_NONE;
    ASSERT_EQ(s.next(&token), 0);
    ASSERT_EQ(token, IST_STRING_LONG);
    std::string text;
    ASSERT_EQ(s.read_all(&text), 0);
    EXPECT_EQ(text, "abcd");
    ASSERT_EQ(s.next(&token), 0);
    EXPECT_EQ(token, IST_SYMBOL_QUOTED);
    ASSERT_EQ(s.read_all(&text), 0);
    EXPECT_EQ(text, "e");
}

TEST(ScannerStrings, ReadToImageFitsExactlyOrGives18)
{
    {
        // A buffer of 32 bytes takes a value of 31, so one byte stays spare; the second block
        // shows that 32 bytes are refused. The token after the string checks that the closing
        // quote was consumed.
        Scan s("\"" + std::string(31, 'x') + "\" 1", 32);
        ION_SUB_TYPE token = IST_NONE;
        ASSERT_EQ(s.next(&token), 0);
        ASSERT_EQ(ion_scanner_read_to_image(&s.sc), 0);
        EXPECT_EQ(s.image(), std::string(31, 'x'));
        ASSERT_EQ(s.next(&token), 0);
        EXPECT_EQ(token, IST_INT_POS_DECIMAL);
    }
    {
        Scan s("\"" + std::string(32, 'x') + "\"", 32);
        ION_SUB_TYPE token = IST_NONE;
        ASSERT_EQ(s.next(&token), 0);
        EXPECT_EQ(ion_scanner_read_to_image(&s.sc), IERR_TOKEN_TOO_LONG);
    }
}

TEST(ScannerStrings, SkippingAStringFindsTheNextToken)
{
    // The strings end in an escaped quote or an escaped backslash just before the real close.
    // Three skips are enough for four literals, because the two long strings side by side form one
    // value.
    Scan s("\"a\\\"b\\\\\" 'q\\'' '''x''' '''y''' 5");
    ION_SUB_TYPE token = IST_NONE;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(s.next(&token), 0);
        ASSERT_EQ(ion_scanner_skip_value(&s.sc), 0);
    }
    ASSERT_EQ(s.next(&token), 0);
    EXPECT_EQ(token, IST_INT_POS_DECIMAL);
}

// ---------------------------------------------------------------- lobs

const TextCase kLobCases[] = {
    {"{{AQID}}", 0, "\x01\x02\x03"},
    {"{{ AQ ID }}", 0, "\x01\x02\x03"},
    {"{{AQIDBA==}}", 0, "\x01\x02\x03\x04"},
    {"{{AQIDBAU=}}", 0, "\x01\x02\x03\x04\x05"},
    {"{{\n  AQID\r\n  BA==\n}}", 0, "\x01\x02\x03\x04"},
    {"{{}}", 0, ""},
    {"{{ }}", 0, ""},
    {"{{AQI}}", IERR_INVALID_BASE64, ""},
    {"{{A===}}", IERR_INVALID_BASE64, ""},
    {"{{AQ==AQ==}}", IERR_INVALID_BASE64, ""},
    {"{{AQ=A}}", IERR_INVALID_BASE64, ""},
    {"{{AQ*D}}", IERR_INVALID_BASE64, ""},
    {"{{AQID} }", IERR_UNTERMINATED_LOB, ""},
    {"{{AQID", IERR_UNEXPECTED_EOF, ""},
    {"{{AQID /*c*/}}", IERR_INVALID_BASE64, ""},
    {"{{\"abc\"}}", 0, "abc"},
    {"{{ \"a\\x80\\xff\" }}", 0, "a\x80\xff"},
    {"{{'''a''' '''\\xC3'''}}", 0, "a\xC3"},
    {"{{\"\\u00e9\"}}", 0, "\xC3\xA9"},
    {"{{\"abc\" x}}", IERR_UNTERMINATED_LOB, ""},
    {"{{\"abc\" \"d\"}}", IERR_UNEXPECTED_TOKEN, ""},
    {"{{\"abc\"", IERR_UNEXPECTED_EOF, ""},
};

TEST(ScannerLobs, BlobsAndClobs)
{
    check_texts(kLobCases, sizeof kLobCases / sizeof kLobCases[0], 64);
}

TEST(ScannerLobs, PiecesOfTwoAndOne)
{
    check_texts(kLobCases, sizeof kLobCases / sizeof kLobCases[0], 2);
    check_texts(kLobCases, sizeof kLobCases / sizeof kLobCases[0], 1);

    // Four base64 characters give three bytes. With room for two, the third byte must be kept for
    // the next call, which returns it and reports done.
    Scan s("{{AQID}}");
    ION_SUB_TYPE token = IST_NONE;
    ASSERT_EQ(s.next(&token), 0);
    ASSERT_EQ(ion_scanner_classify_lob(&s.sc, &token), 0);
    ASSERT_EQ(token, IST_BLOB);
    BYTE buf[2];
    SIZE got = 0;
    BOOL done = FALSE;
    ASSERT_EQ(ion_scanner_read_piece(&s.sc, buf, 2, &got, &done), 0);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_EQ(buf[1], 0x02);
    ASSERT_EQ(ion_scanner_read_piece(&s.sc, buf, 2, &got, &done), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(buf[0], 0x03);
    EXPECT_TRUE(done);
}

// Classifying already fails when the first characters fit neither kind: one or two quotes do not
// open a long string, padding cannot come first, and a closing brace must be followed by another.
// Input that ends here is reported as such.
TEST(ScannerLobs, LobStartsThatAreNeitherKind)
{
    struct Case {
        const char *text;
        iERR err;
    } cases[] = {
        {"{{'a'}}", IERR_INVALID_BASE64},
        {"{{''a}}", IERR_INVALID_BASE64},
        {"{{=}}", IERR_INVALID_BASE64},
        {"{{}x", IERR_INVALID_BASE64},
        {"{{", IERR_UNEXPECTED_EOF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Scan s(c.text);
        ION_SUB_TYPE token = IST_NONE;
        ASSERT_EQ(s.next(&token), 0);
        EXPECT_EQ(ion_scanner_classify_lob(&s.sc, &token), c.err);
    }
}

// ---------------------------------------------------------------- skipping containers

TEST(ScannerSkip, ToTheMatchingCloseOverNestedValues)
{
    // Closing brackets also stand inside a string, a clob and a quoted symbol, and an opening one
    // in a long string. If any of these were counted, the skip would end in the wrong place and
    // the next token would not be 42.
    Scan s("[1, (a \"]\" {{AQ==}} {{\")\"}}) {b:'}'}, '''['''] 42");
    ION_SUB_TYPE token = IST_NONE;
    ASSERT_EQ(s.next(&token), 0);
    ASSERT_EQ(token, IST_LIST);
    // The 1 is the number of containers open at this point: the bracket just read.
    ASSERT_EQ(ion_scanner_skip_to_close(&s.sc, 1), 0);
    ASSERT_EQ(s.next(&token), 0);
    EXPECT_EQ(token, IST_INT_POS_DECIMAL);
    EXPECT_EQ(s.image(), "42");
}

TEST(ScannerSkip, DeepNestingNeedsNoStack)
{
    // A skip that called itself for each level would need 200000 frames here. Counting the open
    // containers needs a fixed amount of memory.
    const int depth = 200000;
    Scan s(std::string(depth, '[') + std::string(depth, ']') + " 7");
    ION_SUB_TYPE token = IST_NONE;
    ASSERT_EQ(s.next(&token), 0);
    ASSERT_EQ(ion_scanner_skip_to_close(&s.sc, 1), 0);
    ASSERT_EQ(s.next(&token), 0);
    EXPECT_EQ(s.image(), "7");

    // Without the closing brackets the skip runs out of input and must fail rather than count that
    // as a close.
    Scan open(std::string(depth, '['));
    ASSERT_EQ(open.next(&token), 0);
    EXPECT_EQ(ion_scanner_skip_to_close(&open.sc, 1), IERR_UNEXPECTED_EOF);
}

}  // namespace

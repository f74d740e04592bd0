// The CSV reader's stored forms and errors, byte for byte, against those of the reader before its fast
// paths (csvreaderforms.golden was written by that reader; OMBRIX_WRITE_CSV_FORMS=1 writes it anew from
// the reader at hand, for a change that means to store something else): texts of every length around the 16-byte
// steps the splitting and the UTF-8 widening take, multi-byte characters and every kind of invalid
// UTF-8 on both sides of a step, doubled quotes, quoted commas and line breaks, line endings, and the
// tokenizer's refusals with their line numbers.
#include "standins/host/csvformat.h"
#include "standins/host/csvtokenizer.h"
#include "standins/host/csvvaluerules.h"
#include "hosttestsupport.h"
#include "standins/ombrixcore/onerow.h"

#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Every stored value as hex, "|" between columns, one line per row; an error as "error: " and its text
// with the file's path as FILE.
std::string storedForms(const QString &path)
{
    CsvReader reader;
    QString error;
    std::string out;
    const auto errorLine = [&](const QString &e) {
        QString text = e;
        text.replace(path, QStringLiteral("FILE"));
        return "error: " + text.toStdString() + "\n";
    };
    if (reader.open(path, &error))
        return errorLine(error);
    OneRow row;
    reader.setLayout(row);
    for (;;) {
        const CsvReader::Result r = reader.next(row, &error);
        if (r == CsvReader::End)
            return out;
        if (r == CsvReader::Failed)
            return out + errorLine(error);
        for (int i = 0; i < row.nColumns(); ++i) {
            const uint8_t *v = row.value(i);
            size_t n = 0;
            const int type = row.getMetaType(i).type;
            if (type == MetaInfo::Key) {
                n = 4;
            } else if (type == MetaInfo::Float) {
                n = 8;
            } else {   // a length prefix of 7-bit groups, the last one marked, then UTF-16 units
                size_t prefix = 0;
                uint32_t length = 0;
                do
                    length |= uint32_t(v[prefix] & 0x7F) << (7 * prefix);
                while (!(v[prefix++] & 0x80));
                n = prefix + (length ? 2 * (length - 1) : 0);
            }
            static const char digits[] = "0123456789abcdef";
            if (i > 0)
                out += '|';
            for (size_t k = 0; k < n; ++k) {
                out += digits[v[k] >> 4];
                out += digits[v[k] & 15];
            }
        }
        out += '\n';
    }
}

struct Case
{
    const char *name;
    std::string file;
};

std::string repeat(const std::string &s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

std::vector<Case> cases()
{
    std::vector<Case> c;
    // Texts of 0 to 40 ASCII characters, and one non-ASCII character at each position of a 40-byte text.
    std::string lengths = "k:K,t\n";
    for (int n = 0; n <= 40; ++n)
        lengths += std::to_string(n) + "," + repeat("a", n) + "\n";
    c.push_back({"ascii lengths", lengths});
    for (const char *ch : {"\xC3\xAB", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        std::string at = "k:K,t,u\n";
        for (int pos = 0; pos <= 34; ++pos)
            at += std::to_string(pos) + "," + repeat("b", pos) + ch + repeat("c", 34 - pos) + ",x\n";
        c.push_back({"multi-byte at each position", at});
    }
    // Invalid UTF-8, each kind, near the start, on both sides of 16 bytes and at the end of the field.
    for (const char *bad : {"\x80", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80",
                            "\xE2\x82", "\xC3", "\xFF", "\xF0\x9F\x98"}) {
        for (int pos : {0, 3, 14, 15, 16, 17, 31}) {
            c.push_back({"invalid utf-8", "a,t,u\nx,ok,y\nx," + repeat("d", pos) + bad + ",y\n"});
            c.push_back({"invalid utf-8 at the line end", "t\n" + repeat("d", pos) + bad + "\n"});
        }
    }
    // Quoted fields: doubled quotes near 16-byte steps, commas and line breaks inside, empty quotes.
    std::string quoted = "t,u,k:K\n";
    for (int pos = 0; pos <= 20; ++pos)
        quoted += "\"" + repeat("q", pos) + "\"\"" + repeat("r", 20 - pos) + "\",\"a,b\"," + std::to_string(pos) + "\n";
    quoted += "\"\",\"line\nbreak \xC3\xA9\",99\n\"\"\"\",x,100\n";
    c.push_back({"quoted", quoted});
    // Commas and line ends at every offset of a long line; CR LF; no final line feed; empty lines.
    std::string commas = "a,b,c,d\n";
    for (int pos = 0; pos <= 20; ++pos)
        commas += repeat("e", pos) + ",," + repeat("f", 20 - pos) + "," + repeat("g", pos % 7) + "\r\n";
    commas += "\n\nlast,1,2,3";
    c.push_back({"commas and endings", commas});
    c.push_back({"bom", "\xEF\xBB\xBFk:K,f:F\n1,2.5\n"});
    // Keys and floats.
    c.push_back({"keys", "k:K\n0\n007\n4294967294\n\n"});
    for (const char *bad : {"4294967295", "12a", "-1", " 1", "1.0"})
        c.push_back({"bad key", std::string("a,k:K\nx,1\nx,") + bad + "\n"});
    c.push_back({"floats", "f:F,g:F\n1.5,-0\n+2,nan\ninf,-Infinity\n1e-300,\n2.2250738585072014e-308,0x10\n"});
    for (const char *bad : {"1e400", "++1", "+-1", "1.5x", "1,5", "\"\xC3\"", "-1e-400"})
        c.push_back({"bad float", std::string("a,f:F\nx,1\nx,") + bad + "\n"});
    // The tokenizer's refusals, late in a long line and on later lines.
    const std::string pad = repeat("h", 19);
    for (const char *bad : {"ab\"c", "\"ab\"c", "\"never closed", "bare\rcr", "a,b"})
        c.push_back({"refused", "a,b\n" + pad + ",1\n" + pad + "," + bad + "\n" + pad + ",2\n"});
    c.push_back({"quoted break then error", "a,b\n\"x\ny\nz\",1\n" + pad + ",ab\"c\n"});
    c.push_back({"ragged", "a,b,c\n1,2,3\n1,2\n"});
    return c;
}

} // namespace

TEST(CsvReaderStoredForms, AsThePreviousReaderStoredThemWithTheSameErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<Case> all = cases();
    std::string actual;
    std::vector<std::string> got;
    for (size_t i = 0; i < all.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("case%1.csv").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(all[i].file.data(), qint64(all[i].file.size()));
        f.close();
        got.push_back(storedForms(path));
        actual += "== " + std::to_string(i) + " " + all[i].name + "\n" + got.back();
    }
    QFile golden(QStringLiteral(CSV_FORMS_GOLDEN));
    if (qEnvironmentVariableIsSet("OMBRIX_WRITE_CSV_FORMS")) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(actual.data(), qint64(actual.size()));
        GTEST_SKIP() << "wrote " << CSV_FORMS_GOLDEN;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << CSV_FORMS_GOLDEN;
    const QList<QByteArray> blocks = golden.readAll().split('\n');
    std::vector<std::string> expected;
    for (const QByteArray &line : blocks) {
        if (line.startsWith("== "))
            expected.emplace_back();
        else if (!expected.empty() && !line.isEmpty())
            expected.back() += line.toStdString() + "\n";
    }
    ASSERT_EQ(expected.size(), all.size()) << "the golden file holds another table of cases";
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "case " << i << " (" << all[i].name << ")";
}

// The widening on random texts of mixed characters and broken sequences, every length to 40 bytes:
// it refuses exactly what the validator refuses, and what it stores is what Qt's decoder makes of the
// same bytes (doubled quotes undone first when the field was quoted).
TEST(CsvReaderStoredForms, WideningAgreesWithTheValidatorAndQtsDecoder)
{
    const char *const pieces[] = {"a", "Z", " ", "\"", "\"\"", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                  "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xFF", "\xC3"};
    uint64_t state = 27;
    const auto random = [&state] { return (state = state * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const size_t target = random() % 41;
        while (text.size() < target) {
            const uint64_t r = random() % 100;
            text += pieces[r < 60 ? r % 3 : r < 95 ? 3 + r % 5 : 8 + r % 7];
        }
        const bool unescape = random() & 1;
        std::vector<char> in(text.begin(), text.end());
        in.resize(text.size() + CsvTokenizer::kReadablePastField, '\x7F');
        std::vector<uint8_t> out(2 * text.size() + kCsvWidenSlack);
        size_t units = 0;
        const bool ok = csvUtf8ToUtf16(in.data(), in.data() + text.size(), unescape, out.data(), &units);
        ASSERT_EQ(ok, csvInvalidUtf8At(text.data(), text.data() + text.size()) < 0) << text;
        if (!ok)
            continue;
        QByteArray bytes = QByteArray::fromStdString(text);
        if (unescape)
            bytes.replace("\"\"", "\"");
        const QString expected = QString::fromUtf8(bytes);
        ASSERT_EQ(units, size_t(expected.size())) << text;
        ASSERT_EQ(std::memcmp(out.data(), expected.utf16(), 2 * units), 0) << text;
    }
}

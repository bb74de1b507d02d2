#include <gtest/gtest.h>

#include <string>

#include "runtime/counted_string.h"
#include "runtime/upper_case.h"

// A length byte past the capacity, as a damaged or hand-made record holds it, counts as the
// capacity wherever the text is read or changed: nothing reads or writes past the field.
namespace {

template <size_t N>
void expect_capacity_holds(int length) {
    SCOPED_TRACE(testing::Message() << "capacity " << N << ", length byte " << length);
    struct {
        rt::CountedString<N> text;
        char next_field[8] = {'n', 'e', 'x', 't', 'f', 'i', 'e', 'l'};
    } record;
    for (size_t i = 0; i < N; ++i) record.text.chars[i] = static_cast<char>('a' + i % 26);
    record.text.length = static_cast<uint8_t>(length);
    const std::string letters(record.text.chars, N);

    EXPECT_EQ(record.text.size(), N);
    EXPECT_EQ(record.text.view(), letters);
    EXPECT_EQ(rt::upper_case(record.text).view(), rt::upper_case(rt::Text(letters)).view());
    const rt::Text copied = record.text;
    EXPECT_EQ(copied.view(), letters);

    auto appended = record.text;
    appended.append("xyz");
    EXPECT_EQ(appended.view(), letters) << "full: nothing more fits";
    auto shortened = record.text;
    shortened.remove_last();
    EXPECT_EQ(shortened.view(), letters.substr(0, N - 1));
    auto cut = record.text;
    cut.truncate(N + 5);
    EXPECT_EQ(cut.view(), letters);
    EXPECT_EQ(std::string(record.next_field, 8), "nextfiel") << "the next field untouched";
}

TEST(CountedString, ALengthPastTheCapacityCountsAsTheCapacity) {
    for (const int length : {15, 16, 100, 255}) {
        expect_capacity_holds<14>(length);
        expect_capacity_holds<2>(length);
        expect_capacity_holds<1>(length);
    }
    for (const int length : {31, 200, 255}) expect_capacity_holds<30>(length);
}

}  // namespace

// The offline answer: place from libphonenumber's geocoder, area code from its
// fixed-line data, carrier from our table of segments; called directly and through the
// library the program loads at its first lookup.

#include <QTest>

#include "platform/LookupModule.h"
#include "platform/OfflineMobileLookup.h"

using namespace quillot;
using namespace Qt::StringLiterals;

// Checks the offline lookup of mainland mobile numbers from typed text down to the helpers it
// rests on. Valid and refused inputs go through both LookUpMobileOffline and
// LookUpMobileOfflineOnDemand, which must agree, while the carrier, place-splitting and area-code
// functions are also called alone so that a failure points to the step that broke. Most cases are
// table rows: a slot ending in _data fills the table, and Qt Test then runs the slot of the same
// name once per row. The rows share no state and can be added or reordered freely.
class OfflineMobileLookupTest : public QObject {
    Q_OBJECT

private slots:
    // Values in a row are streamed in column order. Qt Test stores a plain literal as a QString
    // read as UTF-8, so this source has to stay UTF-8 for the Chinese names to match.
    void answersValidNumbers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("areaCode");
        QTest::addColumn<QString>("card");

        QTest::newRow("Beijing, China Mobile") << "13800138000"
                                               << "13800138000"
                                               << "北京市"
                                               << "北京市"
                                               << "010"
                                               << "中国移动";
        QTest::newRow("Jiangsu Changzhou, China Mobile") << "13912345678"
                                                         << "13912345678"
                                                         << "江苏省"
                                                         << "常州市"
                                                         << "0519"
                                                         << "中国移动";
        QTest::newRow("Guangdong Shenzhen, China Unicom") << "13005401234"
                                                          << "13005401234"
                                                          << "广东省"
                                                          << "深圳市"
                                                          << "0755"
                                                          << "中国联通";
        // 黑龙江省 is one character longer than 江苏省, so cutting the province at a fixed length would
        // leave 省 at the front of the city.
        QTest::newRow("Heilongjiang Harbin, province of four characters") << "13000981234"
                                                                          << "13000981234"
                                                                          << "黑龙江省"
                                                                          << "哈尔滨市"
                                                                          << "0451"
                                                                          << "中国联通";
        // The fixed-line data has Ziyang both under Chengdu's 028 and under its own.
        QTest::newRow("Sichuan Ziyang, two area codes") << "13038141234"
                                                        << "13038141234"
                                                        << "四川省"
                                                        << "资阳市"
                                                        << "028、0832"
                                                        << "中国联通";
        // The answer carries 市 even where the place data leaves it off, and a municipality fills
        // both province and city with the same name.
        QTest::newRow("Tianjin without its 市, China Telecom") << "17726001234"
                                                               << "17726001234"
                                                               << "天津市"
                                                               << "天津市"
                                                               << "022"
                                                               << "中国电信";
        // This number differs from the Harbin one only in its seventh digit (1300096 against
        // 1300098): the place depends on at least seven digits, the carrier here on far fewer.
        // Autonomous regions are given by their short name, with no 省 to mark where the city
        // begins.
        QTest::newRow("Xinjiang, autonomous region") << "13000961234"
                                                     << "13000961234"
                                                     << "新疆"
                                                     << "乌鲁木齐市"
                                                     << "0991"
                                                     << "中国联通";
        QTest::newRow("Guangxi, autonomous region") << "13000691234"
                                                    << "13000691234"
                                                    << "广西"
                                                    << "南宁市"
                                                    << "0771"
                                                    << "中国联通";
        // A missing place is not a refusal. The lookup still returns fields, with province, city
        // and area code empty and the carrier filled from the segment alone.
        QTest::newRow("China Broadcasting, no place in the data") << "19212345678"
                                                                  << "19212345678"
                                                                  << ""
                                                                  << ""
                                                                  << ""
                                                                  << "中国广电";
        // The same number as the Changzhou row, so everything but the typed text is equal: the
        // country code and spaces must be gone from the mobile field.
        QTest::newRow("with +86 and spaces") << "+86 139 1234 5678"
                                             << "13912345678"
                                             << "江苏省"
                                             << "常州市"
                                             << "0519"
                                             << "中国移动";
    }
    void answersValidNumbers() {
        QFETCH(QString, typed);
        const std::optional<MobileLookupFields> fields = LookUpMobileOffline(typed);
        // Ends the row here when there is no answer, since the lines below dereference the
        // optional.
        QVERIFY(fields);
        QTEST(fields->mobile, "mobile");
        QTEST(fields->province, "province");
        QTEST(fields->city, "city");
        QTEST(fields->areaCode, "areaCode");
        // The offline data gives no post code, so the field stays empty for every row; QString
        // compares null and empty as equal.
        QCOMPARE(fields->postCode, QString());
        QTEST(fields->cardType, "card");
        // The program reaches the same answer through the library it loads.
        QCOMPARE(LookUpMobileOfflineOnDemand(typed), fields);
    }

    // Each row breaks a different rule, and several keep the length of eleven so that a bare
    // length check would let them through.
    void refusesWhatIsNotAMobileNumber_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "abcdefghijk";
        QTest::newRow("ten digits") << "1380013800";
        QTest::newRow("twelve digits") << "138001380001";
        // Eleven digits with a leading 1, so only knowledge of the assigned segments can turn it
        // down.
        QTest::newRow("unassigned segment") << "14012345678";
        QTest::newRow("not starting with 1") << "23800138000";
        // Beijing's area code 010 and eight digits also make eleven.
        QTest::newRow("fixed line") << "01012345678";
        // Without its plus sign this would be 14155550123, eleven digits starting with 1. The plus
        // has to be read as introducing a country code.
        QTest::newRow("another country") << "+14155550123";
    }
    void refusesWhatIsNotAMobileNumber() {
        QFETCH(QString, typed);
        // Compares with nullopt, not with empty fields: a refused number has no answer at all,
        // unlike a valid one whose place is unknown.
        QCOMPARE(LookUpMobileOffline(typed), std::nullopt);
        QCOMPARE(LookUpMobileOfflineOnDemand(typed), std::nullopt);
    }

    void carrierBySegment_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("carrier");
        QTest::newRow("134 China Mobile") << "13412345678"
                                          << "中国移动";
        // The four-digit segment must win over the three-digit one that contains it: 1349 gives
        // China Telecom, while 1341 in the row above falls back to 134 and gives China Mobile.
        QTest::newRow("1349 satellite inside 134") << "13491234567"
                                                   << "中国电信";
        QTest::newRow("198 China Mobile") << "19812345678"
                                          << "中国移动";
        QTest::newRow("130 China Unicom") << "13012345678"
                                          << "中国联通";
        QTest::newRow("166 China Unicom") << "16612345678"
                                          << "中国联通";
        QTest::newRow("133 China Telecom") << "13312345678"
                                           << "中国电信";
        QTest::newRow("199 China Telecom") << "19912345678"
                                           << "中国电信";
        QTest::newRow("192 China Broadcasting") << "19212345678"
                                                << "中国广电";
        // Three digits cannot decide within 170: the fourth one, 0, 3 or 4 in these rows, picks
        // between three carriers.
        QTest::newRow("1700 virtual on China Telecom") << "17001234567"
                                                       << "中国电信";
        QTest::newRow("1703 virtual on China Mobile") << "17031234567"
                                                      << "中国移动";
        QTest::newRow("1704 virtual on China Unicom") << "17041234567"
                                                      << "中国联通";
        // The carrier function does not refuse a number; a segment it has no entry for gives an
        // empty string.
        QTest::newRow("unknown segment") << "12012345678"
                                         << "";
    }
    void carrierBySegment() {
        QFETCH(QString, number);
        QTEST(CarrierOfMobileNumber(number), "carrier");
    }

    void splitsPlaceDescriptions_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("city");
        QTest::newRow("province and city") << "江苏省常州市"
                                           << "江苏省"
                                           << "常州市";
        QTest::newRow("municipality") << "上海市"
                                      << "上海市"
                                      << "上海市";
        // The split itself adds the missing 市, so both spellings of a municipality end in the same
        // form.
        QTest::newRow("municipality without 市") << "天津"
                                                 << "天津市"
                                                 << "天津市";
        // With no 省 to split at, the region's name has to be recognised, and its length varies:
        // three characters in 内蒙古, two in 西藏.
        QTest::newRow("autonomous region") << "内蒙古呼和浩特市"
                                           << "内蒙古"
                                           << "呼和浩特市";
        // The second part need not end in 市; whatever follows the region is kept whole.
        QTest::newRow("prefecture") << "西藏阿里地区"
                                    << "西藏"
                                    << "阿里地区";
        // A description that names just the country says nothing about the place, so it gives the
        // same empty pair as an empty description.
        QTest::newRow("country only") << "中国"
                                      << ""
                                      << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void splitsPlaceDescriptions() {
        QFETCH(QString, description);
        const ProvinceAndCity place = SplitPlaceDescription(description);
        QTEST(place.province, "province");
        QTEST(place.city, "city");
    }

    void areaCodeOfCitiesSharingOne() {
        // The fixed-line data lists "四川省成都市、资阳市、眉山市" under 028.
        QCOMPARE(AreaCodeOfCity(u"四川省"_s, u"成都市"_s), u"028"_s);
        // Only the first city in that list has the province written before it, so 四川省 has to carry
        // over to the later names for 眉山市 to be found.
        QCOMPARE(AreaCodeOfCity(u"四川省"_s, u"眉山市"_s), u"028"_s);
        // The city alone does not match in another province.
        QCOMPARE(AreaCodeOfCity(u"江苏省"_s, u"成都市"_s), QString());
    }
};

// Runs on a QCoreApplication, so the test needs no display. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(OfflineMobileLookupTest)
#include "OfflineMobileLookupTest.moc"

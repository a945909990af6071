/*
 * Turns a typed number into lookup fields: libphonenumber parses and checks it, the geocoder's
 * Chinese description is split into province and city, that pair finds the area code in a table,
 * and the leading digits give the carrier. The table is built from fixed-line descriptions through
 * the same splitter and key function, so a change to either affects both sides of the match.
 * Threads share the geocoder and the table: a mutex guards the first, and the second does not
 * change once built.
 */
#include "platform/OfflineMobileLookup.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

#include <QHash>
#include <QStringList>
#include <array>
#include <mutex>
#include <string>
#include <utility>

namespace quillot {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

constexpr int kChinaCallingCode = 86;

// Segments as the ministry assigned them. Virtual operators' segments are listed
// under the network that carries them; the longest matching prefix wins.
struct Segment {
    const char* prefix;
    const char16_t* carrier;
};
constexpr char16_t kMobile[] = u"中国移动";
constexpr char16_t kUnicom[] = u"中国联通";
constexpr char16_t kTelecom[] = u"中国电信";
constexpr char16_t kBroadcast[] = u"中国广电";
constexpr std::array kSegments = {
    Segment{"1349", kTelecom},  // satellite numbers inside China Mobile's 134
    Segment{"1700", kTelecom}, Segment{"1701", kTelecom},  Segment{"1702", kTelecom},
    Segment{"1703", kMobile},  Segment{"1705", kMobile},   Segment{"1706", kMobile},
    Segment{"1704", kUnicom},  Segment{"1707", kUnicom},   Segment{"1708", kUnicom},
    Segment{"1709", kUnicom},  Segment{"1740", kTelecom},  Segment{"134", kMobile},
    Segment{"135", kMobile},   Segment{"136", kMobile},    Segment{"137", kMobile},
    Segment{"138", kMobile},   Segment{"139", kMobile},    Segment{"147", kMobile},
    Segment{"148", kMobile},   Segment{"150", kMobile},    Segment{"151", kMobile},
    Segment{"152", kMobile},   Segment{"157", kMobile},    Segment{"158", kMobile},
    Segment{"159", kMobile},   Segment{"165", kMobile},    Segment{"172", kMobile},
    Segment{"178", kMobile},   Segment{"182", kMobile},    Segment{"183", kMobile},
    Segment{"184", kMobile},   Segment{"187", kMobile},    Segment{"188", kMobile},
    Segment{"195", kMobile},   Segment{"197", kMobile},    Segment{"198", kMobile},
    Segment{"130", kUnicom},   Segment{"131", kUnicom},    Segment{"132", kUnicom},
    Segment{"145", kUnicom},   Segment{"146", kUnicom},    Segment{"155", kUnicom},
    Segment{"156", kUnicom},   Segment{"166", kUnicom},    Segment{"167", kUnicom},
    Segment{"171", kUnicom},   Segment{"175", kUnicom},    Segment{"176", kUnicom},
    Segment{"185", kUnicom},   Segment{"186", kUnicom},    Segment{"196", kUnicom},
    Segment{"133", kTelecom},  Segment{"149", kTelecom},   Segment{"153", kTelecom},
    Segment{"162", kTelecom},  Segment{"173", kTelecom},   Segment{"177", kTelecom},
    Segment{"180", kTelecom},  Segment{"181", kTelecom},   Segment{"189", kTelecom},
    Segment{"190", kTelecom},  Segment{"191", kTelecom},   Segment{"193", kTelecom},
    Segment{"199", kTelecom},  Segment{"192", kBroadcast},
};

// The geocoder names these without "省"; the municipalities are province and
// city at once, sometimes without their "市".
constexpr std::array<const char16_t*, 5> kAutonomousRegions = {u"内蒙古", u"广西", u"宁夏", u"新疆",
                                                               u"西藏"};
constexpr std::array<const char16_t*, 4> kMunicipalities = {u"北京", u"天津", u"上海", u"重庆"};

// One geocoder for the process: it loads its tables on first use and is not
// safe to call from two threads at once.
std::mutex geocoderMutex;

// Call its methods only with geocoderMutex held, as Describe does; the static protects the
// construction, not later use.
PhoneNumberOfflineGeocoder& Geocoder() {
    static PhoneNumberOfflineGeocoder geocoder;
    return geocoder;
}

const icu::Locale& ChineseLocale() {
    static const icu::Locale locale("zh", "CN");
    return locale;
}

// Takes the mutex for one description at a time. The mutex is not recursive, so a caller that
// already holds it would deadlock.
QString Describe(const PhoneNumber& number) {
    std::lock_guard lock(geocoderMutex);
    return QString::fromStdString(Geocoder().GetDescriptionForNumber(number, ChineseLocale()));
}

// Building the table and reading it both go through this key, so its form can change only here.
QString CityKey(const QString& province, const QString& city) {
    return province + u'|' + city;
}

// Area code of every (province, city) the fixed-line data names. Built once by
// asking the geocoder about a sample number under every possible area code.
const QHash<QString, QStringList>& AreaCodesByCity() {
    // The first caller pays for trying 711 codes (10, 20 to 29, 300 to 999) with up to two samples
    // each, while other callers wait. Describe locks geocoderMutex during this, so the table must
    // not be asked for with that mutex held.
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> codes;
        const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
        QStringList candidates{QStringLiteral("10")};
        for (int code = 20; code <= 29; ++code) candidates.append(QString::number(code));
        for (int code = 300; code <= 999; ++code) candidates.append(QString::number(code));
        for (const QString& code : candidates) {
            // Subscriber numbers have seven or eight digits depending on the area.
            for (const char* subscriber : {"62345678", "6234567"}) {
                PhoneNumber number;
                number.set_country_code(kChinaCallingCode);
                // Code 10 with the first sample gives 1062345678. The trunk 0 is left out, as a
                // national number does not contain it; it is put back below for display.
                number.set_national_number((code + QString::fromLatin1(subscriber)).toULongLong());
                // A sample of the wrong length for the area, or under a code not in use, is not a
                // fixed line: the next length is tried.
                if (util.GetNumberType(number) != PhoneNumberUtil::FIXED_LINE) continue;
                // "四川省成都市、资阳市、眉山市": one code for several cities.
                const QStringList places = Describe(number).split(u'、');
                const ProvinceAndCity first = SplitPlaceDescription(places.value(0));
                // A valid line described without a province cannot be filed, and the other length
                // is not tried.
                if (first.province.isEmpty()) break;
                for (qsizetype i = 0; i < places.size(); ++i) {
                    // Only the first place carries the province. In the example 成都市 comes from the
                    // split, while 资阳市 and 眉山市 are taken whole and filed under 四川省 too.
                    const QString city = i == 0 ? first.city : places[i];
                    QStringList& known = codes[CityKey(first.province, city)];
                    const QString withPrefix = u'0' + code;
                    if (!known.contains(withPrefix)) known.append(withPrefix);
                }
                break;
            }
        }
        return codes;
    }();
    return table;
}

}  // namespace

QString CarrierOfMobileNumber(QStringView nationalNumber) {
    const Segment* best = nullptr;
    for (const Segment& segment : kSegments) {
        const QLatin1StringView prefix(segment.prefix);
        // 13491234567 matches both 134 and 1349, and the longer one gives 中国电信. Comparing lengths
        // makes the result independent of the table's order.
        if (nationalNumber.startsWith(prefix) &&
            (!best || prefix.size() > qsizetype(std::char_traits<char>::length(best->prefix)))) {
            best = &segment;
        }
    }
    return best ? QString::fromUtf16(best->carrier) : QString();
}

ProvinceAndCity SplitPlaceDescription(const QString& description) {
    for (const char16_t* name : kMunicipalities) {
        const QString municipality = QString::fromUtf16(name);
        // Both spellings come out with "市" in both fields, so "北京" from a mobile number and "北京市"
        // from a fixed line share one key.
        if (description == municipality || description == municipality + u'市') {
            return {municipality + u'市', municipality + u'市'};
        }
    }
    for (const char16_t* name : kAutonomousRegions) {
        const QString region = QString::fromUtf16(name);
        // A region's name with no city after it is not split, and ends as two empty texts.
        if (description.startsWith(region) && description.size() > region.size()) {
            return {region, description.mid(region.size())};
        }
    }
    // "黑龙江省" is the longest province name with "省".
    const qsizetype province = description.indexOf(u'省');
    // The index of "省" is 3 in "黑龙江省" and 2 in "江苏省". A later one is taken as part of some other
    // text, and a province with nothing after it gives two empty texts.
    if (province > 0 && province <= 3 && province + 1 < description.size()) {
        return {description.left(province + 1), description.mid(province + 1)};
    }
    return {};
}

QString AreaCodeOfCity(const QString& province, const QString& city) {
    // A pair missing from the table gives an empty list, which joins to an empty text.
    return AreaCodesByCity().value(CityKey(province, city)).join(u'、');
}

std::optional<MobileLookupFields> LookUpMobileOffline(const QString& number) {
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    // "CN" is only the default for numbers without a country code. One typed with a plus sign and
    // another country's code can still parse, and is turned away by the next check.
    if (util.Parse(number.toStdString(), "CN", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) {
        return std::nullopt;
    }
    if (parsed.country_code() != kChinaCallingCode || !util.IsValidNumber(parsed) ||
        util.GetNumberType(parsed) != PhoneNumberUtil::MOBILE) {
        return std::nullopt;
    }
    std::string national;
    // The digits without the country code, as the carrier prefixes are compared from the first
    // digit.
    util.GetNationalSignificantNumber(parsed, &national);

    MobileLookupFields fields;
    fields.mobile = QString::fromStdString(national);
    const ProvinceAndCity place = SplitPlaceDescription(Describe(parsed));
    fields.province = place.province;
    fields.city = place.city;
    // A number without a known place is still answered, with its carrier and empty place fields,
    // and does not cause the table to be built.
    if (!place.province.isEmpty()) fields.areaCode = AreaCodeOfCity(place.province, place.city);
    fields.cardType = CarrierOfMobileNumber(fields.mobile);
    return fields;
}

}  // namespace quillot

// The entry the program finds when it loads this library at its first lookup.
extern "C" Q_DECL_EXPORT bool quillot_look_up_mobile_offline(const QString& number,
                                                             quillot::MobileLookupFields& fields) {
    // The C linkage keeps the exported name plain, so that it can be resolved by text; the program
    // spells the same name. The parameters are still C++ types, so program and library must be
    // built with the same MobileLookupFields. When nothing is found, the caller's fields are left
    // as they were.
    std::optional<quillot::MobileLookupFields> found = quillot::LookUpMobileOffline(number);
    if (found) fields = std::move(*found);
    return found.has_value();
}

#pragma once

// Answers a mobile number lookup without a network: the place from
// libphonenumber's offline geocoder, the carrier from the number segment.

#include <QString>
#include <QStringView>
#include <optional>

namespace quillot {

// The six facts a lookup shows, in the order the window lists them.
struct MobileLookupFields {
    QString mobile;
    QString province;
    QString city;
    QString areaCode;
    QString postCode;
    QString cardType;

    friend bool operator==(const MobileLookupFields&, const MobileLookupFields&) = default;
};

struct ProvinceAndCity {
    QString province;
    QString city;
};

// The network a number segment was given to ("中国移动", "中国联通", "中国电信",
// "中国广电"), or empty for a segment we do not know. `nationalNumber` is the
// eleven digits without country code.
QString CarrierOfMobileNumber(QStringView nationalNumber);

// Splits a geocoder description such as "江苏省常州市" or "广西南宁市" into the
// province-level part and the city; a municipality ("北京市", "天津") is both.
// A description without a province ("中国") gives two empty texts.
ProvinceAndCity SplitPlaceDescription(const QString& description);

// The trunk-prefixed telephone area code ("0519") whose fixed-line area the
// geocoder describes with this province and city; several joined by "、" when
// the data gives a city more than one; empty when none matches.
QString AreaCodeOfCity(const QString& province, const QString& city);

// The offline answer for a number as typed (blanks around it already removed;
// "+86" or "86" in front allowed). Nothing when it is not a valid Chinese mobile
// number. The postal code stays empty: no sound offline source gives it.
std::optional<MobileLookupFields> LookUpMobileOffline(const QString& number);

}  // namespace quillot

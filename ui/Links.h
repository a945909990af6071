#pragma once

// Every web and mail address the program opens, kept together so that they can be
// changed in one place. The public sites point at their real home pages; the maker's
// shop pages and mail address are neutral placeholders that lead nowhere.

#include <QString>
#include <QUrl>

namespace quillot {

struct WebLinks {
    QUrl googleHome{QStringLiteral("https://www.google.com.hk/")};
    // The side button once led to translate.google.cn, which no longer translates: both
    // now lead to the same service at its current address.
    QUrl googleTranslateButton{QStringLiteral("https://translate.google.com/")};
    QUrl googleTranslateMenu{QStringLiteral("https://translate.google.com/#")};
    QUrl baiduHome{QStringLiteral("https://www.baidu.com/")};
    QUrl hao123Home{QStringLiteral("https://www.hao123.com/")};
    QUrl netEaseHome{QStringLiteral("https://www.163.com/")};
    QUrl sohuHome{QStringLiteral("https://www.sohu.com/")};
    QUrl taobaoHome{QStringLiteral("https://www.taobao.com/")};
    QUrl shopPage1{QStringLiteral("https://example.com/quillot/shop1")};
    QUrl shopPage2{QStringLiteral("https://example.com/quillot/shop2")};
    QString makerEmail{QStringLiteral("someone@example.com")};

    // "mailto:" followed by the maker's address.
    QUrl makerMailUrl() const { return QUrl(QStringLiteral("mailto:") + makerEmail); }
};

// The addresses the program uses.
inline const WebLinks& DefaultWebLinks() {
    static const WebLinks links;
    return links;
}

}  // namespace quillot

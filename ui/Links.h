#pragma once

// Every web and mail address the program opens, kept together so that they can be
// changed in one place. The public sites point at their real home pages; the maker's
// shop pages and mail address are neutral placeholders that lead nowhere.

#include <QString>
#include <QUrl>

namespace quillot {

struct WebLinks {
    QUrl GoogleHome{QStringLiteral("https://www.google.com.hk/")};
    // The side button and the menu item lead to two different Translate sites.
    QUrl GoogleTranslateButton{QStringLiteral("https://translate.google.cn/#")};
    QUrl GoogleTranslateMenu{QStringLiteral("https://translate.google.com/#")};
    QUrl BaiduHome{QStringLiteral("https://www.baidu.com/")};
    QUrl Hao123Home{QStringLiteral("https://www.hao123.com/")};
    QUrl NetEaseHome{QStringLiteral("https://www.163.com/")};
    QUrl SohuHome{QStringLiteral("https://www.sohu.com/")};
    QUrl TaobaoHome{QStringLiteral("https://www.taobao.com/")};
    QUrl ShopPage1{QStringLiteral("https://example.com/quillot/shop1")};
    QUrl ShopPage2{QStringLiteral("https://example.com/quillot/shop2")};
    QString MakerEmail{QStringLiteral("someone@example.com")};

    // "mailto:" followed by the maker's address.
    QUrl MakerMailUrl() const { return QUrl(QStringLiteral("mailto:") + MakerEmail); }
};

// The addresses the program uses.
inline const WebLinks& DefaultWebLinks() {
    static const WebLinks links;
    return links;
}

}  // namespace quillot

#include "support/corpus.h"
#include "web/httptags.h"
#include "web/pagetext.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

// Saved real-world pages, read as a download reads them: decoded by their own declarations (none
// came with a Content-Type header), stripped, and scanned.
TEST(CorpusPages, GiveTheirTitleKeywordsAndDescription)
{
    const struct {
        const char *file;
        QString title;
        std::optional<QString> keywords {}, description {}; // checked where given
    } cases[] = {
        { "2ch-shift_jis.html", u"２ちゃんねる掲示板へようこそ"_s, u"２ちゃんねる, 掲示板, 2ch, BBS"_s },
        { "archiveorg-utf8-vs-latin1-ccedil.html", u"Les Français travaillent-ils trop peu ?"_s },
        { "automobilwoche-conflicting-charsets.html",
            u"Krach vor der VW-Betriebsversammlung: Es knirscht zwischen Diess und Aufsichtsräten | Automobilwoche"_s },
        { "autopresse-windows1252.html", u"Neu - Japanisches Mini-SUV auf dem Vormarsch - Vorstellung"_s,
            u"Auto, Verkauf, SUV"_s },
        { "autowirtschaft-bogus-entity.html", u"AUTO&Wirtschaft -  Das Monatsmagazin für die Automobilbranche"_s },
        { "baidu-gb2312.html", u"百度一下，你就知道"_s },
        { "banyuetan-UPPER-META.html", u"益阳：“数字”是优长-半月谈"_s,
            u"数字,益阳,农业,治理,智慧,智能,互联网,社会,医院,乡村,技术,产品,检查,医疗,园区,董事长,销售额,感受,南县,益村"_s },
        // Entities in meta values stay as they are.
        { "buerohoppe-iso88591.html", u"Baumgutachten"_s,
            u"Landschaftsarchitekt,Baumgutachten,Sachverst&auml;ndiger, &ouml;ffentlich bestellt,Baumf&auml;llung,Baumkrankheit"_s,
            u"&Uuml;bersicht: Baumgutachten, Baumkataster, Baumbeschreibungen"_s },
        { "cdu-erfurt-iso88591-ouml.html",
            u"CDU-Fraktion im Erfurter Stadtrat - Entwicklung der Waldorfschule ermöglicht"_s, u"Schule, Bildung,"_s },
        { "ejwue-newline-entity-title.html",
            u"Faire Lieferketten - Evangelisches Jugendwerk in Württemberg (ejw)\n- EJW"_s },
        { "ekhn-two-titles.html", u"Detailmagazin - EKHN"_s },
        { "hundeverein-iso88591-small.html", u"Hunde Verein Kreis Unna 1990 e. V."_s },
        { "iso-2022-jp-meta.html", u"たこ焼き仮面"_s },
        { "jovelstefan-8211-title.html", u"Gefällt mir – jovelblog"_s },
        { "natgeo-hex-entity-title.html",
            u"Ravenous wild goats ruled this island for over a century. Now, it's being reborn. | National Geographic"_s },
        { "netbits-no-charset-uppercase.html", u"Rsync + Stunnel 4.x"_s },
        { "nnz-iso88591-uuml-title.html", u"Ein Quantensprung für Nordhausen Nord : 06.11.2023, 11.41 Uhr"_s },
        { "nyt-uppercase-tags.html", u"BP to Replace Hayward as Chief Executive - NYTimes.com"_s,
            u"Oil (Petroleum) and Gasoline,Accidents and Safety,Offshore Drilling and Exploration,"
            "Executives and Management,Hayward  Tony,BP Plc"_s },
        { "resetorg-icon-sizes.html",
            u"Du wirst nicht glauben, wie viel CO2 Clickbait-Websites produzieren! – Digital for Good | RESET.ORG"_s },
        { "shift_jis-body.html", u"たこ焼き仮面"_s },
        { "singapur-iso88591-UPPERCASE.html", u"Reise-ABC Singapur mit allgemeinen Reise Tipps"_s, std::nullopt,
            u"Reise ABC Singapur mit Tipps zur Reisevorbereitung und günstigen Reiseangeboten"_s },
        { "steinzeitwissen-utf8-bom.html", u"Werkzeuge des Neandertalers und des Modernen Menschen | Steinzeit & Co"_s,
            u"werkzeug neandertaler, werkzeug moderner mensch"_s },
        { "teslamag-gt-in-title.html", u"Musk-Firma mit erstem KI-Modell, auch für Tesla > teslamag.de"_s },
        // Single quotes and content before name are not read.
        { "tofugu-content-first-single-quotes.html", u"Dezuka Suisan: Deep-Fried Fish Cakes, Hot and Fresh"_s, u""_s,
            u""_s },
        { "undeclared-windows-1251.html", u"windows-1251"_s },
        { "undeclared-windows-1252.html", u"BBC - 606 - A Forum Conversation"_s },
        { "wordpress-8217-8230-title.html", u"Aren’t we all …? | Katastrophengebiet"_s },
        { "wordsmith-windows1252-TITLE.html", u"A.Word.A.Day --maudlin"_s },
        { "xinhuanet-utf8-vs-gb2312.html", u"话剧《约定无期限》河北各市巡演结束"_s },
        { "zamg-content-first-mdash.html", u"HISTALP Österreich Jahresbericht 2021 — ZAMG"_s, std::nullopt, u""_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(corpusDir(u"html"_s) + u'/' + QString::fromLatin1(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        HTTPTags tags;
        const qsizetype index = tags.append();
        GetTags(decodePage(file.readAll(), QByteArray()).trimmed(), index, tags);
        EXPECT_EQ(tags.Title.at(index), c.title);
        if (c.keywords) {
            EXPECT_EQ(tags.Keywords.at(index), *c.keywords);
        }
        if (c.description) {
            EXPECT_EQ(tags.Description.at(index), *c.description);
        }
    }
}

/*
 * Feeds saved pages through the tag scanner and checks the title, description and keywords it
 * stores. The first test compares them with text written out in a table. The second has no
 * expected text: it reads each page twice, once from its bytes with GetPageTags and once from the
 * fully decoded text with GetTags, and demands equal results. Both work on an HTTPTags object
 * whose lists share one index, so a slot has to be appended before a page can be scanned into it.
 */
#include "support/corpus.h"
#include "web/httptags.h"
#include "web/pagetext.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

// Saved real-world pages, read as a download reads them: decoded by their own declarations (none
// came with a Content-Type header) and scanned.
TEST(CorpusPages, GiveTheTitleAndDescriptionABrowserShows)
{
    // An empty description in a row is a demand, not a gap: the page must yield none. Space inside
    // a title stays as the page has it, so the expected texts keep the line break before "- EJW"
    // and the two blanks after "AUTO&Wirtschaft -".
    const struct {
        const char *file;
        QString title, description;
        // Optional, because an empty string would mean that the page must have no keywords. A row
        // that leaves the member out gets nullopt, and its keywords are not compared at all.
        std::optional<QString> keywords {}; // checked where given
    } cases[] = {
        { "2ch-shift_jis.html", u"２ちゃんねる掲示板へようこそ"_s,
            u"「ハッキング」から「今晩のおかず」までを手広くカバーする巨大掲示板群『２ちゃんねる』へようこそ！"_s,
            u"２ちゃんねる, 掲示板, 2ch, BBS"_s },
        { "archiveorg-utf8-vs-latin1-ccedil.html", u"Les Français travaillent-ils trop peu ?"_s, {} },
        { "automobilwoche-conflicting-charsets.html",
            u"Krach vor der VW-Betriebsversammlung: Es knirscht zwischen Diess und Aufsichtsräten | Automobilwoche"_s,
            u"Kurz vor der Betriebsversammlung bei VW mehren sich Spekulationen, dass sich das Verhältnis zwischen "
            "Volkswagen-Chef Herbert Diess und mehreren Aufsichtsräten weiter verschlechtert hat."_s },
        { "autopresse-windows1252.html", u"Neu - Japanisches Mini-SUV auf dem Vormarsch - Vorstellung"_s,
            u"Mit dem Toyota Yaris Cross will der japanische Automobilhersteller im boomenden Segment der kleinen SUV "
            "mitmischen. Nur wenige Wochen nach seinem Marktstart..."_s,
            u"Auto, Verkauf, SUV"_s },
        // "&Wirtschaft" names no entity, so it stays as written.
        { "autowirtschaft-bogus-entity.html", u"AUTO&Wirtschaft -  Das Monatsmagazin für die Automobilbranche"_s,
            u"AUTO&Wirtschaft - Das führende B-to-B-Fachmagazin für die Schweizer Autobranche."_s },
        { "baidu-gb2312.html", u"百度一下，你就知道"_s, {} },
        { "banyuetan-UPPER-META.html", u"益阳：“数字”是优长-半月谈"_s,
            u"益阳近3年连续举办智慧乡村互联网大会，赋能农业无土栽培、立体种植、智能调控、四季生产……"
            "在益阳一个智慧农业园区里，作为益阳智慧医疗的组成部分。"_s,
            u"数字,益阳,农业,治理,智慧,智能,互联网,社会,医院,乡村,技术,产品,检查,医疗,园区,董事长,销售额,感受,南县,益村"_s },
        // Entities are decoded in the description, not in the keywords.
        { "buerohoppe-iso88591.html", u"Baumgutachten"_s,
            u"Übersicht: Baumgutachten, Baumkataster, Baumbeschreibungen"_s,
            u"Landschaftsarchitekt,Baumgutachten,Sachverst&auml;ndiger, &ouml;ffentlich bestellt,Baumf&auml;llung,Baumkrankheit"_s },
        { "cdu-erfurt-iso88591-ouml.html",
            u"CDU-Fraktion im Erfurter Stadtrat - Entwicklung der Waldorfschule ermöglicht"_s,
            u"Ein positives Signal gab es diese Woche für die Waldorfschule in Bischleben. Im Stadtrat wurde der "
            "Bebauungsplan, der die Entwicklung der Waldorf..."_s,
            u"Schule, Bildung,"_s },
        { "ejwue-newline-entity-title.html",
            u"Faire Lieferketten - Evangelisches Jugendwerk in Württemberg (ejw)\n- EJW"_s, {} },
        // The first of two titles, the one a browser's tab shows.
        { "ekhn-two-titles.html",
            u"Pflegefinanzierung: Papier der Evangelischen Kirche in Deutschland fordert Reform : EKHN \u01C0 "
            "Evangelische Kirche in Hessen und Nassau"_s,
            {} },
        { "hundeverein-iso88591-small.html", u"Hunde Verein Kreis Unna 1990 e. V."_s, {} },
        { "iso-2022-jp-meta.html", u"たこ焼き仮面"_s, {} },
        { "jovelstefan-8211-title.html", u"Gefällt mir – jovelblog"_s, u"Blog über die Welt. Und gut dazu."_s },
        // The name attribute comes second.
        { "natgeo-hex-entity-title.html",
            u"Ravenous wild goats ruled this island for over a century. Now, it's being reborn. | National Geographic"_s,
            u"The rocky island of Redonda, once stripped of its flora and fauna by invasive species, makes an "
            "astonishingly quick comeback. What’s the secret to its..."_s },
        { "netbits-no-charset-uppercase.html", u"Rsync + Stunnel 4.x"_s, {} },
        { "nnz-iso88591-uuml-title.html", u"Ein Quantensprung für Nordhausen Nord : 06.11.2023, 11.41 Uhr"_s,
            u"06.11.2023, 11.41 Uhr : In Nord wurde am Freitag die neue Spiel- und Freizeitanlage, der \"Nordpark\" "
            "eröffnet. Für das Quartier sei die neue Mehrgenerationenanlage ein \"Quantensprung\", hieß es aus dem "
            "Rathaus..."_s },
        { "nyt-uppercase-tags.html", u"BP to Replace Hayward as Chief Executive - NYTimes.com"_s,
            u"Mr. Hayward, the oil giant’s embattled chief executive, will be replaced by Robert Dudley, the American "
            "executive who is in charge of BP’s operations in the Gulf of Mexico."_s,
            u"Oil (Petroleum) and Gasoline,Accidents and Safety,Offshore Drilling and Exploration,"
            "Executives and Management,Hayward  Tony,BP Plc"_s },
        // Minified: a line break between "<meta" and its name.
        { "resetorg-icon-sizes.html",
            u"Du wirst nicht glauben, wie viel CO2 Clickbait-Websites produzieren! – Digital for Good | RESET.ORG"_s,
            u"Eine neue Studie enthüllt die gesamten ökologischen und wirtschaftlichen Auswirkungen von "
            "Clickbait-Websites."_s },
        { "shift_jis-body.html", u"たこ焼き仮面"_s, {} },
        { "singapur-iso88591-UPPERCASE.html", u"Reise-ABC Singapur mit allgemeinen Reise Tipps"_s,
            u"Reise ABC Singapur mit Tipps zur Reisevorbereitung und günstigen Reiseangeboten"_s },
        { "steinzeitwissen-utf8-bom.html", u"Werkzeuge des Neandertalers und des Modernen Menschen | Steinzeit & Co"_s,
            u"Werkzeuge des Neandertalers und des Modernen Menschen"_s,
            u"werkzeug neandertaler, werkzeug moderner mensch"_s },
        { "teslamag-gt-in-title.html", u"Musk-Firma mit erstem KI-Modell, auch für Tesla > teslamag.de"_s,
            u"Mit seiner KI-Firma xAI hat Tesla-CEO Elon Musk ein erstes Test-Produkt veröffentlicht. Es könnte "
            "auch auf den Elektroauto-Computern laufen."_s },
        // Single quotes, the content attribute before the name.
        { "tofugu-content-first-single-quotes.html", u"Dezuka Suisan: Deep-Fried Fish Cakes, Hot and Fresh"_s,
            u"Visit 出塚水産 (Dezuka Suisan), a local kamaboko fish cake factory/store in Monbetsu, Hokkaido and "
            "enjoy all the unique kinds of deep-fried fish cakes, hot and fresh."_s,
            u"Hokkaido prefecture, food, fish cakes, Monbestu, travel"_s },
        { "undeclared-windows-1251.html", u"windows-1251"_s, {} },
        { "undeclared-windows-1252.html", u"BBC - 606 - A Forum Conversation"_s, {} },
        { "wordpress-8217-8230-title.html", u"Aren’t we all …? | Katastrophengebiet"_s,
            u"Es wird Zeit, dass ich hier auch etwas dazu schreibe: Wir machen ein Spiel! Es heißt \"Aren't we all "
            "...?\", und es ist ein Visual Novel. Das heißt, man klickt sich durch Dialoge, entscheidet sich zwischen "
            "Antwortoptionen und beeinflusst damit die Handlung. So sieht das ganze dann zum Beispiel aus: In "
            "\"Aren't we all ...?\"…"_s },
        { "wordsmith-windows1252-TITLE.html", u"A.Word.A.Day --maudlin"_s, {} },
        { "xinhuanet-utf8-vs-gb2312.html", u"话剧《约定无期限》河北各市巡演结束"_s, {} },
        { "zamg-content-first-mdash.html", u"HISTALP Österreich Jahresbericht 2021 — ZAMG"_s,
            u"HISTALP ist eine internationale Klimadatensammlung der ZAMG für den Großraum Alpen"_s },
    };
    for (const auto &c : cases) {
        // Puts the file's name into the message of a failed check; the checks below look alike for
        // each page and would not tell which one went wrong.
        SCOPED_TRACE(c.file);
        // The names in the table are plain ASCII, so reading them as Latin-1 loses nothing. The
        // page's own encoding plays no part here: the file is read as bytes.
        QFile file(corpusDir(u"html"_s) + u'/' + QString::fromLatin1(c.file));
        // ASSERT leaves the whole test, not just this round, so a page that can't be opened also
        // keeps the rows after it from being checked.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        HTTPTags tags;
        // append() makes the slot and returns its index. The object is new in each round, so
        // nothing from the page before can show up in this one's results.
        const qsizetype index = tags.append();
        // The empty byte array stands for a missing Content-Type header, which leaves the encoding
        // to be found from the page itself.
        GetPageTags(file.readAll(), QByteArray(), false, index, tags);
        EXPECT_EQ(tags.Title.at(index), c.title);
        // A null QString equals an empty one, so a row with {} passes whether the slot holds a
        // null or an empty description.
        EXPECT_EQ(tags.Description.at(index), c.description);
        if (c.keywords) {
            EXPECT_EQ(tags.Keywords.at(index), *c.keywords);
        }
    }
}

// Every saved page gives the same tags whether only its head or all of it is made text.
TEST(CorpusPages, ReadTheSameFromTheHeadAlone)
{
    const QDir folder(corpusDir(u"html"_s));
    // entryList gives bare file names without their folder, which is why each is joined to the
    // folder again before it is opened.
    const QStringList files = folder.entryList({ u"*.html"_s }, QDir::Files);
    // With no pages found the loop would run zero times and the test would pass without having
    // compared anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray body = file.readAll();
        // Each page is read once on its own declarations and once under a header that claims
        // UTF-8. The claim doesn't fit pages saved in another encoding, and needn't: garbled text
        // still passes as long as both ways of reading garble it alike.
        for (const QByteArray &contentType : { QByteArray(), QByteArray("text/html; charset=utf-8") }) {
            // The header is part of the trace because the same page runs twice; a blank after the
            // name means that the round without a header failed.
            SCOPED_TRACE(name.toStdString() + " " + contentType.toStdString());
            HTTPTags tags;
            // Two slots in one object, so that both readings of the page can be compared field by
            // field. Each scan gets its own index and must write only there.
            const qsizetype fromBytes = tags.append();
            const qsizetype fromText = tags.append();
            GetPageTags(body, contentType, false, fromBytes, tags);
            // The long way round, as the measure for the line above: the whole body is decoded,
            // stripped of white space at both ends and only then scanned. A tag that GetPageTags
            // misses by stopping too early would show as a difference.
            GetTags(decodePage(body, contentType).trimmed(), fromText, tags);
            EXPECT_EQ(tags.Title.at(fromBytes), tags.Title.at(fromText));
            EXPECT_EQ(tags.Keywords.at(fromBytes), tags.Keywords.at(fromText));
            EXPECT_EQ(tags.Description.at(fromBytes), tags.Description.at(fromText));
        }
    }
}

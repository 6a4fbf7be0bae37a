// firmware-upload's argument lists taken apart in-process, a row each: the
// verb and the bench they make, or the usage error naming the option; the
// old mode flags and the notes that name their new forms; a config file
// under the command line; what each verb's --help shows.

#include "cli/sendcommand.h"
#include "cli/verbs.h"
#include "coresupport.h"
#include "platform/initext.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

using namespace TestSupport;

namespace {

// "timeout=5": the field whose key is `timeout` reads back as 5.
QString benchDiffers(const BenchConfig& bench, const QStringList& expected)
{
    for (const QString& e : expected) {
        const QString key = e.section(QLatin1Char('='), 0, 0);
        const QString value = e.section(QLatin1Char('='), 1);
        const std::optional<BenchField> field = BenchConfig::fieldOfKey(key);
        if (!field)
            return QStringLiteral("no field %1").arg(key);
        if (bench.text(*field) != value)
            return QStringLiteral("%1 is \"%2\", not \"%3\"").arg(key, bench.text(*field), value);
    }
    return QString();
}

} // namespace

class ArgumentsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { resetCoreSeams(); }

    void parsed_data();
    void parsed();
    void configUnderTheCommandLine_data();
    void configUnderTheCommandLine();
    void eachVerbShowsItsOwnOptions();
    void benchTextReadsBack();
    void iniReadAsQSettingsReadsIt_data();
    void iniReadAsQSettingsReadsIt();
    void summaryOfNothingIsAnError();
    void bashCompletesVerbsAndTheirOptions();
};

void ArgumentsTest::parsed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QStringList>("bench"); // key=value, as the config file spells them
    QTest::addColumn<QString>("option");    // refused: the option named, and
    QTest::addColumn<QString>("why");       // the start of the reason
    QTest::addColumn<QString>("note");      // an old spelling's note

    const QString f = "fw.s19";
    QTest::newRow("send") << QStringList{"send", f, "-p", "1", "-p", "/dev/ttyUSB1", "-t", "5"}
                          << "send"
                          << QStringList{"ports=1, /dev/ttyUSB1", "timeout=5", "file=fw.s19"} << ""
                          << ""
                          << "";
    QTest::newRow("a bare file and port still send")
        << QStringList{f, "-p", "1", "--max-resends", "7"} << "send"
        << QStringList{"max-resends=7", "ports=1"} << ""
        << ""
        << "";
    QTest::newRow("send: options after the file")
        << QStringList{"send", "-q", f, "--force", "-p", "2"} << "send"
        << QStringList{"quiet=true", "force=true"} << ""
        << ""
        << "";
    QTest::newRow("send without a port")
        << QStringList{"send", f} << "send" << QStringList() << "--port"
        << "no port given"
        << "";
    QTest::newRow("send with a port twice")
        << QStringList{"send", f, "-p", "1", "-p", "1"} << "send" << QStringList() << "--port"
        << "a port is given twice"
        << "";
    QTest::newRow("timeout out of range")
        << QStringList{"send", f, "-p", "1", "-t", "0"} << "send" << QStringList() << "--timeout"
        << "--timeout takes whole seconds from 1 to 86400"
        << "";
    QTest::newRow("max-resends has the window's limit")
        << QStringList{"station", f, "-p", "1", "--max-resends", "1000001"} << "station"
        << QStringList() << "--max-resends"
        << "--max-resends takes a whole number from 1 to 1000000"
        << "";
    QTest::newRow("warn-resends is a percentage")
        << QStringList{"station", f, "-p", "1", "--warn-resends", "101"} << "station"
        << QStringList() << "--warn-resends"
        << "--warn-resends takes a percentage from 0 to 100"
        << "";
    QTest::newRow("bad settings") << QStringList{"send", f, "-p", "1", "-s", "38400,X,8,1"}
                                  << "send" << QStringList() << "--settings"
                                  << ""
                                  << "";
    QTest::newRow("handshaking") << QStringList{"send", f, "-p", "1", "--handshaking", "4"}
                                 << "send" << QStringList() << "--handshaking"
                                 << "--handshaking takes 0, 1, 2 or 3"
                                 << "";
    QTest::newRow("a digest that is none")
        << QStringList{"check", f, "--sha256", "abc"} << "check" << QStringList() << "--sha256"
        << "--sha256 takes 64 hexadecimal digits"
        << "";
    QTest::newRow("check takes no port")
        << QStringList{"check", f, "-p", "1"} << "check" << QStringList() << ""
        << "Unknown option 'p'"
        << "";
    QTest::newRow("check with a serial number and no state")
        << QStringList{"check", f, "--serial", "0x40E:4:be", "--serial-start", "77"} << "check"
        << QStringList{"serial=0x040E:4:be", "serial-start=77"} << ""
        << ""
        << "";
    QTest::newRow("serial numbers need a state to send")
        << QStringList{"send", f, "-p", "1", "--serial", "0x40E:4"} << "send" << QStringList()
        << "--serial-state"
        << "--serial and --unit-data need --serial-state"
        << "";
    QTest::newRow("a serial start alone")
        << QStringList{"station", f, "-p", "1", "--serial-start", "5"} << "station" << QStringList()
        << "--serial-start"
        << "--serial-start, --serial-step, --serial-end and --serial-state go with"
        << "";
    QTest::newRow("station keeps the state beside the record")
        << QStringList{"station",        f,          "-p",       "a",
                       "--slot-name",    "Bench A1", "-p",       "b",
                       "--record",       "u.jsonl",  "--serial", "0x20:2:bcd",
                       "--station-name", "bench-7"}
        << "station"
        << QStringList{"ports=a, b", "slot-names=Bench A1", "record=u.jsonl", "serial=0x0020:2:bcd",
                       "name=bench-7"}
        << ""
        << ""
        << "";
    QTest::newRow("a database needs a record")
        << QStringList{"station", f, "-p", "1", "--database", "postgresql://x@/db"} << "station"
        << QStringList() << "--database"
        << "--database forwards the --record"
        << "";
    QTest::newRow("a broker")
        << QStringList{"station",  f,
                       "-p",       "1",
                       "--record", "u.jsonl",
                       "--mqtt",   "mqtts://bench@broker.factory/plant-2/line-3"}
        << "station"
        << QStringList{"file=fw.s19", "ports=1", "record=u.jsonl",
                       "mqtt=mqtts://bench@broker.factory/plant-2/line-3"}
        << ""
        << ""
        << "";
    QTest::newRow("a broker needs a record")
        << QStringList{"station", f, "-p", "1", "--mqtt", "mqtt://bench@broker"} << "station"
        << QStringList() << "--mqtt"
        << "--mqtt publishes the --record"
        << "";
    QTest::newRow("a broker's password is not given in its URL")
        << QStringList{"station",  f,         "-p",     "1",
                       "--record", "u.jsonl", "--mqtt", "mqtt://bench:secret@broker/factory"}
        << "station" << QStringList() << "--mqtt"
        << "--mqtt: a password in the broker URL would be shown and kept"
        << "";
    QTest::newRow("a broker URL of another scheme")
        << QStringList{"station", f, "-p", "1", "--record", "u.jsonl", "--mqtt", "http://broker/"}
        << "station" << QStringList() << "--mqtt"
        << "--mqtt: \"http://broker/\" is no broker URL"
        << "";
    QTest::newRow("a wildcard in the topics' prefix")
        << QStringList{"station",  f,         "-p",     "1",
                       "--record", "u.jsonl", "--mqtt", "mqtt://broker/factory/+"}
        << "station" << QStringList() << "--mqtt"
        << "--mqtt: the topic prefix \"factory/+\" holds a wildcard"
        << "";
    QTest::newRow("a station's name is one level of the topics")
        << QStringList{"station",        f,         "-p",     "1",
                       "--record",       "u.jsonl", "--mqtt", "mqtt://broker",
                       "--station-name", "line/7"}
        << "station" << QStringList() << "--station-name"
        << "the station's name \"line/7\" is a level of the broker's topics"
        << "";
    QTest::newRow("send takes no broker")
        << QStringList{"send", f, "-p", "1", "--mqtt", "mqtt://broker"} << "send" << QStringList()
        << ""
        << "Unknown option 'mqtt'"
        << "";
    QTest::newRow("watch needs the broker")
        << QStringList{"watch"} << "watch" << QStringList() << ""
        << "give the broker's URL"
        << "";
    QTest::newRow("more names than ports")
        << QStringList{"station", f, "-p", "1", "--slot-name", "A", "--slot-name", "B"} << "station"
        << QStringList() << "--slot-name"
        << "more --slot-name than --port"
        << "";
    QTest::newRow("station takes no --repeat")
        << QStringList{"station", f, "-p", "1", "--repeat"} << "station" << QStringList() << ""
        << "Unknown option 'repeat'"
        << "";
    QTest::newRow("summary of a database for one station")
        << QStringList{"summary", "postgresql://x@/db", "--station", "bench-1",
                       "--since", "2026-12-08"}
        << "summary" << QStringList() << ""
        << ""
        << "";
    QTest::newRow("--since is for a database")
        << QStringList{"summary", "units.jsonl", "--since", "2026-12-08"} << "summary"
        << QStringList() << "--since"
        << "--since and --station go with the summary of a database"
        << "";
    QTest::newRow("forward needs a database")
        << QStringList{"forward", "units.jsonl"} << "forward" << QStringList() << "--database"
        << "forward needs --database URL"
        << "";
    QTest::newRow("doctor looks at one port")
        << QStringList{"doctor", "-p", "1", "-p", "2"} << "doctor" << QStringList() << "--port"
        << "doctor looks at one port at a time"
        << "";
    QTest::newRow("ports takes no file")
        << QStringList{"ports", f} << "ports" << QStringList() << ""
        << "ports takes no file"
        << "";
    QTest::newRow("help of an unknown verb")
        << QStringList{"help", "flash"} << "help" << QStringList() << ""
        << "there is no verb"
        << "";

    // The old mode flags: each still works, and says its new form once.
    QTest::newRow("--check") << QStringList{"--check", "--address-range", "0-FFFF", f} << "check"
                             << QStringList{"address-range=0-FFFF", "file=fw.s19"} << ""
                             << ""
                             << "--check is now: firmware-upload check FILE";
    QTest::newRow("--station") << QStringList{"--station", "-p", "1", f, "--next-after", "0.5"}
                               << "station" << QStringList{"next-after=0.5"} << ""
                               << ""
                               << "--station is now: firmware-upload station [FILE]";
    QTest::newRow("--summary with --station as its filter")
        << QStringList{"--summary", "postgresql://x@/db", "--station", "bench-1"} << "summary"
        << QStringList() << ""
        << ""
        << "--summary is now: firmware-upload summary RECORD|URL";
    QTest::newRow("--summary=FILE")
        << QStringList{"--summary=units.jsonl"} << "summary" << QStringList() << ""
        << ""
        << "--summary is now: firmware-upload summary RECORD|URL";
    QTest::newRow("--forward") << QStringList{"--forward", "a.jsonl", "b.jsonl", "--database",
                                              "postgresql://x@/db"}
                               << "forward" << QStringList() << ""
                               << ""
                               << "--forward is now: firmware-upload forward RECORD...";
    QTest::newRow("--list-ports --json")
        << QStringList{"--list-ports", "--json"} << "ports" << QStringList() << ""
        << ""
        << "--list-ports is now: firmware-upload ports";
    QTest::newRow("--doctor") << QStringList{"--doctor", "-p", "3"} << "doctor"
                              << QStringList{"ports=3"} << ""
                              << ""
                              << "--doctor is now: firmware-upload doctor [-p PORT]";
    QTest::newRow("two old modes")
        << QStringList{"--check", "--list-ports", f} << "" << QStringList() << ""
        << "give one of --list-ports, --doctor"
        << "";
}

void ArgumentsTest::parsed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, verb);
    QFETCH(QStringList, bench);
    QFETCH(QString, option);
    QFETCH(QString, why);
    QFETCH(QString, note);

    const Verbs::Invocation call = Verbs::prepare(arguments);
    QCOMPARE(call.verb, verb);
    QCOMPARE(call.notes, note.isEmpty() ? QStringList() : QStringList{note});
    if (!option.isEmpty() || !why.isEmpty()) {
        QVERIFY2(call.usage, "the arguments were taken");
        QCOMPARE(call.usage->option, option);
        QVERIFY2(call.usage->why.startsWith(why), qPrintable(call.usage->why));
        return;
    }
    QVERIFY2(!call.usage, qPrintable(call.usage ? call.usage->why : QString()));
    if (bench.isEmpty())
        return;
    QVERIFY(call.command && call.command->bench());
    const QString differs = benchDiffers(*call.command->bench(), bench);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void ArgumentsTest::configUnderTheCommandLine_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QStringList>("arguments"); // after: station --config FILE
    QTest::addColumn<QStringList>("bench");
    QTest::addColumn<QString>("why"); // after the config's path, or the whole reason

    QTest::newRow("the file alone")
        << "[Station]\nname = bench-7\nfile = fw.s19\nports = /dev/a, /dev/b\nslot-names = A1, A2\n"
           "record = r.jsonl\ntimeout = 30\nforce = true\n"
        << QStringList() << QStringList{"name=bench-7",      "file=fw.s19", "ports=/dev/a, /dev/b",
                                        "slot-names=A1, A2", "timeout=30",  "force=true"}
        << "";
    QTest::newRow("the command line wins, even over a bad value")
        << "[Station]\nfile = fw.s19\nports = /dev/a\ntimeout = soon\nmax-resends = 3\n"
        << QStringList{"-t", "5", "-p", "/dev/c", "other.s19"}
        << QStringList{"timeout=5", "ports=/dev/c", "max-resends=3", "file=other.s19"} << "";
    QTest::newRow("an unknown key, named with its line")
        << "[Station]\nname = bench-7\nport = /dev/ttyUSB0\n"
        << QStringList() << QStringList() << ":3: unknown key \"port\"";
    QTest::newRow("a bad value, named with its key and line")
        << "[Station]\n; comment\n\ntimeout = soon\nports = /dev/pts/99\n"
        << QStringList() << QStringList() << ":4: timeout: --timeout takes whole seconds";
    QTest::newRow("values that do not go together are named by the file's line")
        << "[Station]\nfile = fw.s19\nports = /dev/a\ndatabase = postgresql://x@/db\n"
        << QStringList() << QStringList() << ":4: database: --database forwards the --record";
    QTest::newRow("another group") << "[station]\nname = x\n"
                                   << QStringList() << QStringList() << ":1: [station] is not read";
    QTest::newRow("a key without a value")
        << "[Station]\nfile = fw.s19\ntimeout =\n"
        << QStringList() << QStringList() << ":3: timeout has no value";
}

void ArgumentsTest::configUnderTheCommandLine()
{
    QFETCH(QString, config);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, bench);
    QFETCH(QString, why);
    const QString path = writeFile("bench.conf", config.toUtf8());
    const Verbs::Invocation call =
        Verbs::prepare(QStringList{"station", "--config", path} + arguments);
    if (!why.isEmpty()) {
        QVERIFY2(call.usage, "the config was taken");
        QVERIFY2(call.usage->why.startsWith(path + why), qPrintable(call.usage->why));
        return;
    }
    QVERIFY2(!call.usage, qPrintable(call.usage ? call.usage->why : QString()));
    const QString differs = benchDiffers(*call.command->bench(), bench);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// Each verb's --help lists what it takes and nothing of the others.
void ArgumentsTest::eachVerbShowsItsOwnOptions()
{
    const QHash<QString, QPair<QStringList, QStringList>> expected = {
        {"send",
         {{"--port", "--report", "--repeat", "--serial-start"},
          {"--record", "--since", "--json", "--config"}}},
        {"check",
         {{"--address-range", "--sha256", "--serial"}, {"--port", "--record", "--report"}}},
        {"station",
         {{"--config", "--record", "--slot-name", "--metrics"},
          {"--report", "--repeat", "--since"}}},
        {"summary", {{"--since", "--station"}, {"--port", "--serial"}}},
        {"ports", {{"--json"}, {"--port"}}},
        {"doctor", {{"--port", "--settings"}, {"--json", "--record"}}},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const Verbs::Invocation call = Verbs::prepare({it.key(), "--help"});
        QVERIFY2(call.answer.startsWith("Usage: firmware-upload " + it.key()),
                 qPrintable(call.answer.left(80)));
        for (const QString& option : it.value().first)
            QVERIFY2(QRegularExpression(QRegularExpression::escape(option) + "[ ,\n<]")
                         .match(call.answer)
                         .hasMatch(),
                     qPrintable(it.key() + " lacks " + option));
        for (const QString& option : it.value().second)
            QVERIFY2(!call.answer.contains(option), qPrintable(it.key() + " shows " + option));
    }
    const Verbs::Invocation all = Verbs::prepare({"--help"});
    for (const Verbs::Verb& verb : Verbs::all())
        QVERIFY2(all.answer.contains("  " + verb.synopsis), qPrintable(verb.name));
}

// Every field's text is what set() takes back to the same value, so a
// bench written to a file reads back as it was.
void ArgumentsTest::benchTextReadsBack()
{
    BenchConfig b;
    const QHash<BenchField, QString> values = {
        {BenchField::Name, "bench-9"},
        {BenchField::File, "/srv/fw.s19"},
        {BenchField::Sha256, QString(64, 'C')},
        {BenchField::Ports, "/dev/a,1"},
        {BenchField::SlotNames, "A, ,C"},
        {BenchField::Record, "/var/r.jsonl"},
        {BenchField::NextAfter, "0.25"},
        {BenchField::WarnResends, "12.5"},
        {BenchField::Timeout, "30"},
        {BenchField::MaxResends, "1000000"},
        {BenchField::Settings, "9600,E,7,2"},
        {BenchField::Handshaking, "0"},
        {BenchField::AddressRange, "8000-ffff"},
        {BenchField::Force, "TRUE"},
        {BenchField::Serial, "40e:4:ascii"},
        {BenchField::SerialEnd, "99"},
    };
    for (auto it = values.begin(); it != values.end(); ++it) {
        QString why;
        QVERIFY2(b.set(it.key(), it.value(), &why), qPrintable(why));
    }
    BenchConfig again;
    for (const BenchConfig::FieldInfo& f : BenchConfig::fields()) {
        QString why;
        if (!b.isDefault(f.field))
            QVERIFY2(again.set(f.field, b.text(f.field), &why), qPrintable(f.key + (": " + why)));
    }
    QVERIFY(again == b);
    QCOMPARE(again.text(BenchField::SlotNames), QStringLiteral("A, , C"));
    QCOMPARE(again.slotName(2), QStringLiteral("C"));
    QCOMPARE(again.text(BenchField::AddressRange), QStringLiteral("8000-FFFF"));
    QCOMPARE(again.text(BenchField::Sha256), QString(64, 'c'));
    // Written whole and read back, through QSettings' quoting.
    QString why;
    const QString path = tempFolder() + "/readback.conf";
    QVERIFY2(b.writeFile(path, &why), qPrintable(why));
    BenchConfig read;
    QVERIFY2(read.readFile(path, &why), qPrintable(why));
    QVERIFY(read == b);
    // Values that need quotes and escapes, as QSettings reads them too.
    for (const QString& name : {QStringLiteral("a, b; \"c\" \\d"), QStringLiteral(" @lead"),
                                QStringLiteral("tab\there\x01" "5")}) {
        BenchConfig named;
        named.name = name;
        BenchConfig back;
        QVERIFY2(back.readText(named.toText(), "named", &why), qPrintable(why));
        QCOMPARE(back.name, name.trimmed());
        const QString file = writeFile(QStringLiteral("named-%1.conf").arg(qHash(name)), named.toText());
        QCOMPARE(QSettings(file, QSettings::IniFormat).value("Station/name").toString(), name);
    }
}

// A bench's text is read from memory by the one reader; each row reads as
// QSettings reads the same file, which is what an INI file means to Qt.
void ArgumentsTest::iniReadAsQSettingsReadsIt_data()
{
    QTest::addColumn<QByteArray>("value"); // after "[Station]\nfile ="
    QTest::newRow("plain") << QByteArray(" fw.s19");
    QTest::newRow("spaces inside kept") << QByteArray(" a  b ");
    QTest::newRow("a comment after it") << QByteArray(" a ; b");
    QTest::newRow("quoted, with a comma") << QByteArray(" \"a, b\"");
    QTest::newRow("quoted, with a semicolon") << QByteArray(" \"a;b\"");
    QTest::newRow("a list") << QByteArray(" a, b ,c");
    QTest::newRow("a list with empty items") << QByteArray(" a,,");
    QTest::newRow("quotes among words") << QByteArray(" a \"b c\" d");
    QTest::newRow("escapes") << QByteArray(" a\\tb\\\\c\\x41\\101\\\"");
    QTest::newRow("an unknown escape") << QByteArray(" a\\qb");
    QTest::newRow("continued on the next line") << QByteArray(" a \\\nb");
    QTest::newRow("a quote left open") << QByteArray(" \"open\nnext = 1");
    QTest::newRow("at signs") << QByteArray(" @@at");
    QTest::newRow("a marked string") << QByteArray(" @String(abc)");
    QTest::newRow("UTF-8") << QByteArray(" caf\xc3\xa9");
    QTest::newRow("CR LF") << QByteArray(" a\r\n");
    QTest::newRow("an equals sign in it") << QByteArray(" a=b");
    QTest::newRow("a hash in it") << QByteArray(" x#y");
    QTest::newRow("given twice") << QByteArray(" 1\nfile = 2");
}

void ArgumentsTest::iniReadAsQSettingsReadsIt()
{
    QFETCH(QByteArray, value);
    const QByteArray text = "; a comment\n[Station]\n# another\nfile =" + value + "\n";
    // A file of its own: QSettings keeps what it read of a path.
    static int rows = 0;
    const QString path = writeFile(QStringLiteral("ini-%1.conf").arg(++rows), text);
    QSettings settings(path, QSettings::IniFormat);
    const QVariant v = settings.value("Station/file");
    const QString expected =
        v.typeId() == QMetaType::QStringList ? v.toStringList().join(',') : v.toString();
    QString ours;
    for (const IniText::Line& line : IniText::parse(text)) {
        if (line.kind == IniText::Line::Kind::Pair && line.key == "file")
            ours = line.value; // the last one wins, as in QSettings
    }
    QCOMPARE(ours, expected);
}

void ArgumentsTest::summaryOfNothingIsAnError()
{
    for (const QByteArray& text : {QByteArray(), QByteArray("not json\n{\"schema\":1,\"res")}) {
        Verbs::Invocation call = Verbs::prepare({"summary", writeFile("none.jsonl", text)});
        QVERIFY(call.command && !call.usage);
        QCOMPARE(call.command->start(), std::optional<ExitCode>(ExitCode::UnitFailed));
    }
}

// The completion installed for bash, from the same table as --help.
void ArgumentsTest::bashCompletesVerbsAndTheirOptions()
{
    if (QStandardPaths::findExecutable("bash").isEmpty())
        QSKIP("needs bash");
    const QString script = writeFile("completion.bash", Verbs::bashCompletion().toUtf8());
    const auto complete = [&](const QString& words) {
        QProcess bash;
        bash.start("bash", {"-c", QStringLiteral("source '%1'; COMP_WORDS=(%2); "
                                                 "COMP_CWORD=$((${#COMP_WORDS[@]}-1)); "
                                                 "_firmware_upload; echo \"${COMPREPLY[*]}\"")
                                      .arg(script, words)});
        bash.waitForFinished(10000);
        return QString::fromUtf8(bash.readAllStandardOutput()).trimmed().split(' ');
    };
    QVERIFY(complete("firmware-upload st").contains("station"));
    const QStringList station = complete("firmware-upload station --");
    QVERIFY2(station.contains("--config") && station.contains("--slot-name"),
             qPrintable(station.join(' ')));
    QVERIFY(!station.contains("--report"));
    QCOMPARE(complete("firmware-upload summary --s"),
             (QStringList{"--since", "--station", "--station-name"}));
    // A bare file first is a send.
    QVERIFY(complete("firmware-upload fw.s19 --rep").contains("--repeat"));
}

CORE_TEST_MAIN(ArgumentsTest)
#include "tst_arguments.moc"

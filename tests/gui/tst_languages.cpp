// ctest-label: threaded
// The interface's languages: under English no text a user sees or hears (text, title, tooltip, menu
// entry, list cell, accessible name) of any window contains a Chinese character; under Chinese every text
// is exactly what the code writes, and Qt's own dialogs speak Chinese.
//
// A new window joins the walk with one line in Windows() below: a name and a function that builds it
// (filled with a wiring file, so that its lists and trees have rows) and returns it.

#include "app/about_dialog.h"
#include "app/main_frame.h"
#include "document/lumagrid_doc.h"
#include "document/texts.h"
#include "greytest/grey_test_frm.h"
#include "gui_support.h"
#include "monitor/monitor_session.h"
#include "monitor_window.h"
#include "panes/port_info_view.h"
#include "recording_sink.h"
#include "ui/languages.h"
#include "ui/message_box.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace lumagrid;

namespace {

// One wiring file for every window the test builds, so that a path shown is the same each time.
QString WiringFile() {
    // The directory is static, so it lasts as long as the cached path that points into it. The
    // lambda writes the file on the first call, and later calls return the same text. A fresh
    // directory per call would change the path and upset the comparison of two walks in windows().
    static const testing::TempDir dir;
    static const QString path = [] {
        testing::WriteWiringFile(dir.File("demo.lpx"), testing::TwoControllers());
        return testing::PathText(dir, "demo.lpx");
    }();
    return path;
}

// What a window needs to exist: its document or session, and the wiring file it shows.
struct Scene {
    // Members are built in this order and destroyed in reverse. The document's initializer calls
    // recorder->Opener(), so the recorder has to stay declared above the document.
    QString wiringPath = WiringFile();
    std::unique_ptr<testing::DatagramRecorder> recorder = std::make_unique<testing::DatagramRecorder>();
    std::unique_ptr<CLumagridDoc> document = std::make_unique<CLumagridDoc>(recorder->Opener());
    std::unique_ptr<monitor::MonitorSession> session = std::make_unique<monitor::MonitorSession>(1);
};

using WindowMaker = std::function<std::unique_ptr<QWidget>(Scene&)>;

// Returns null when the wiring file does not open, which windows() turns into a failed QVERIFY.
// The address list is fixed, so it does not vary with the machine the test runs on.
std::unique_ptr<QWidget> MainWindow(Scene& scene) {
    auto frame = std::make_unique<CMainFrame>(*scene.document, []() { return QStringList{"127.0.0.1"}; });
    frame->InitialUpdate();
    frame->show();
    if (!frame->portTree()->OpenWiring(scene.wiringPath)) {
        return nullptr;
    }
    // A click on the first port fills the light list and the canvas.
    QTreeWidget* tree = frame->portTree()->tree();
    // The wiring must give a first top-level row with at least one child, because both pointers
    // are used unchecked. visualItemRect() answers in viewport coordinates, so the click goes to
    // the viewport and not to the tree itself.
    const QRect row = tree->visualItemRect(tree->topLevelItem(0)->child(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    // The panes fill on posted messages.
    QCoreApplication::processEvents();
    // A second round, for events posted while the first was being handled.
    QCoreApplication::processEvents();
    return frame;
}

// The wiring is loaded before the window is shown. On failure the error text is dropped and null
// tells the caller.
std::unique_ptr<QWidget> MonitorWindow(Scene& scene) {
    auto window = std::make_unique<monitor::MonitorWindow>(*scene.session, QStringLiteral("127.0.0.1"));
    QString error;
    if (!window->LoadWiring(scene.wiringPath, error)) {
        return nullptr;
    }
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// Needs only the scene's document. No wiring file is opened here, so there is no failure to report
// and the result is never null.
std::unique_ptr<QWidget> GreyTestWindow(Scene& scene) {
    auto window = std::make_unique<GreyTestFrm>(scene.document.get());
    window->show();
    // The strips make their controls once laid out in view.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return window;
}

// Every window of the interface; one line each.
const std::vector<std::pair<const char*, WindowMaker>>& Windows() {
    // The list is static and handed out by reference, so the maker that windows() refers to stays
    // valid. A position in it is also the row value that windows_data() stores. The about box is
    // never shown: its properties can be read without that.
    static const std::vector<std::pair<const char*, WindowMaker>> windows{
        {"main window", MainWindow},
        {"monitor", MonitorWindow},
        {"grey-level test window", GreyTestWindow},
        {"about box", [](Scene&) -> std::unique_ptr<QWidget> { return std::make_unique<CAboutDlg>(); }},
    };
    return windows;
}

// String properties that a user never sees or hears.
bool Unseen(const char* property) {
    static const QStringList names{"objectName", "styleSheet", "windowFilePath", "inputMask"};
    return names.contains(QLatin1String(property));
}

// Gives the class name and the quoted object name, such as QLabel "title". The name becomes part
// of each line TextsOf() writes, with two effects: Chinese characters in an object name would
// count as Chinese text, and the filter in windows() relies on the quote standing right before the
// name.
QString NameOf(const QObject* object) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QLatin1String(object->metaObject()->className()), object->objectName());
}

// Walks the rows and columns below parent and calls itself for nested rows; an invalid parent
// means the top level. Row and column are counted within the parent, so the first top-level cell
// and its own first child are both written as "cell 0,0".
void AddModelTexts(const QAbstractItemModel* model, const QModelIndex& parent, const QString& where,
                   QStringList& texts) {
    for (int r = 0; r < model->rowCount(parent); ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex index = model->index(r, c, parent);
            for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)}) {
                // A role the model has no value for gives an invalid variant, which turns into an
                // empty string and is left out.
                const QString text = index.data(role).toString();
                if (!text.isEmpty()) {
                    // The text is filled in last, so a "%1" inside it is not taken for a place
                    // still to be filled.
                    texts << QStringLiteral("%1 cell %2,%3: %4").arg(where).arg(r).arg(c).arg(text);
                }
            }
            // By Qt's convention child rows hang from column 0. Descending from the other columns
            // as well could list the same children again.
            if (c == 0 && model->hasChildren(index)) {
                AddModelTexts(model, index, where, texts);
            }
        }
    }
    // Headers belong to the model as a whole, so they are read in the outermost call alone; nested
    // calls have a valid parent and skip this.
    if (!parent.isValid()) {
        for (const auto orientation : {Qt::Horizontal, Qt::Vertical}) {
            const int count = orientation == Qt::Horizontal ? model->columnCount() : model->rowCount();
            for (int s = 0; s < count; ++s) {
                const QString text = model->headerData(s, orientation).toString();
                if (!text.isEmpty() && orientation == Qt::Horizontal) {
                    texts << QStringLiteral("%1 header %2: %3").arg(where).arg(s).arg(text);
                }
            }
        }
    }
}

// Every text of a window and everything in it (widgets, menus, actions, list models), one line each:
// "where: text".
QStringList TextsOf(QWidget* window) {
    QStringList texts;
    // Reading a property may make or drop helper objects (accessibility, lazily built widgets): the
    // walk skips what is gone by the time it comes to it.
    QList<QPointer<QObject>> objects;
    // findChildren() returns descendants at all depths but not the window itself, whose title and
    // tooltip count too.
    objects.append(window);
    for (QObject* child : window->findChildren<QObject*>()) {
        objects.append(child);
    }
    for (const QPointer<QObject>& guarded : objects) {
        QObject* object = guarded.data();
        if (object == nullptr) {
            continue;
        }
        const QString where = NameOf(object);
        const QMetaObject* meta = object->metaObject();
        // Starts at 0 and not at propertyOffset(), so inherited properties such as QWidget's
        // toolTip and windowTitle are read as well.
        for (int p = 0; p < meta->propertyCount(); ++p) {
            const QMetaProperty property = meta->property(p);
            if (Unseen(property.name())) {
                continue;
            }
            const QVariant value = property.read(object);
            if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QStringList) {
                // A plain string converts to a list of one, so both types take the same path: "a"
                // stays "a", and the list "a", "b" becomes "a|b".
                const QString text = value.toStringList().join(QLatin1Char('|'));
                if (!text.isEmpty()) {
                    texts << QStringLiteral("%1 %2: %3").arg(where, QLatin1String(property.name()), text);
                }
            }
        }
        if (auto* widget = qobject_cast<QWidget*>(object)) {
            // The accessible name can differ from the properties read above, for it may be worked
            // out from other texts, such as those of a buddy label. The query may return null.
            if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget)) {
                for (const auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Help}) {
                    const QString text = accessible->text(kind);
                    if (!text.isEmpty()) {
                        texts << QStringLiteral("%1 accessible: %2").arg(where, text);
                    }
                }
            }
        }
        // A tree's header is itself an item view on the same model, so the same cells can appear
        // again under another name. That does no harm: windows() either looks for Chinese or
        // compares two walks that repeat alike.
        if (auto* view = qobject_cast<QAbstractItemView*>(object);
            view != nullptr && view->model() != nullptr) {
            AddModelTexts(view->model(), {}, where, texts);
        }
        // A combo box is not an item view, and the list view of its popup may not exist yet, so
        // its model is read directly.
        if (auto* box = qobject_cast<QComboBox*>(object)) {
            AddModelTexts(box->model(), {}, where, texts);
        }
    }
    return texts;
}

// Keeps each whole line that has at least one character in the three ranges: CJK punctuation, the
// common ideographs, and full-width forms. A full-width colon (U+FF1A) left in an otherwise
// English text is therefore found too.
QStringList Chinese(const QStringList& texts) {
    static const QRegularExpression han(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return texts.filter(han);
}

} // namespace

// Each test runs once for each row its _data slot adds. The language is set by an
// InterfaceLanguage object, which has to be made before the windows or boxes under test, since
// they may fetch their texts while being built.
class tst_Languages : public QObject {
    Q_OBJECT

private slots:
    void choice_data() {
        // The column types must match what QFETCH asks for in choice(). String literals streamed
        // into a row are stored as QString.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcMessages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("english");
        QTest::newRow("LANG=en_US.UTF-8") << ""
                                          << ""
                                          << ""
                                          << "en_US.UTF-8" << true;
        QTest::newRow("LANG=en_GB") << ""
                                    << ""
                                    << ""
                                    << "en_GB" << true;
        QTest::newRow("LANG=zh_CN.UTF-8") << ""
                                          << ""
                                          << ""
                                          << "zh_CN.UTF-8" << false;
        QTest::newRow("LANG=C") << ""
                                << ""
                                << ""
                                << "C" << false;
        QTest::newRow("LANG=C.UTF-8") << ""
                                      << ""
                                      << ""
                                      << "C.UTF-8" << false;
        QTest::newRow("nothing set") << ""
                                     << ""
                                     << ""
                                     << "" << false;
        QTest::newRow("LANG=de_DE: Chinese, the program's own language") << ""
                                                                         << ""
                                                                         << ""
                                                                         << "de_DE" << false;
        QTest::newRow("LANG=eo (not en_)") << ""
                                           << ""
                                           << ""
                                           << "eo" << false;
        QTest::newRow("LC_MESSAGES wins over LANG") << ""
                                                    << ""
                                                    << "zh_CN.UTF-8"
                                                    << "en_US.UTF-8" << false;
        // LC_ALL is the one source here that asks for English, so the expected true can come from
        // nowhere else.
        QTest::newRow("LC_ALL wins over both") << ""
                                               << "en_US.UTF-8"
                                               << "zh_CN.UTF-8"
                                               << "C" << true;
        QTest::newRow("--lang en under zh_CN") << "en"
                                               << ""
                                               << ""
                                               << "zh_CN.UTF-8" << true;
        // The option has to beat both LC_ALL and LANG, which ask for English.
        QTest::newRow("--lang zh under en_US") << "zh"
                                               << "en_US.UTF-8"
                                               << ""
                                               << "en_US.UTF-8" << false;
    }

    void choice() {
        QFETCH(QString, option);
        QFETCH(QString, lcAll);
        QFETCH(QString, lcMessages);
        QFETCH(QString, lang);
        QFETCH(bool, english);
        const ui::Language chosen = ui::ChooseLanguage(option.toStdString(), lcAll.toStdString(),
                                                       lcMessages.toStdString(), lang.toStdString());
        // A row with false passes for whatever language is not English.
        QCOMPARE(chosen == ui::Language::English, english);
    }

    void windows_data() {
        QTest::addColumn<int>("window");
        // Rows come from Windows() itself, so a window added there is tested without a change
        // here.
        for (std::size_t i = 0; i < Windows().size(); ++i) {
            QTest::newRow(Windows()[i].first) << static_cast<int>(i);
        }
    }

    // Builds the window three times: with no language set, under English, and under Chinese. The
    // first walk is the reference for the third. In each block the window is declared after its
    // scene and so is destroyed before the document and session it was built from.
    void windows() {
        QFETCH(int, window);
        const WindowMaker& make = Windows()[static_cast<std::size_t>(window)].second;
        QStringList asWritten;
        {
            Scene scene;
            const std::unique_ptr<QWidget> built = make(scene);
            QVERIFY(built != nullptr);
            asWritten = TextsOf(built.get());
        }
        // Without this check, a walk that found nothing would let the English pass succeed with
        // nothing tested.
        QVERIFY2(!Chinese(asWritten).isEmpty(), "the walk finds the window's Chinese texts");
        {
            const ui::InterfaceLanguage english(ui::Language::English);
            QVERIFY2(english.complete(), "the English translation is built in");
            Scene scene;
            const std::unique_ptr<QWidget> built = make(scene);
            QVERIFY(built != nullptr);
            const QStringList left = Chinese(TextsOf(built.get()));
            QVERIFY2(left.isEmpty(),
                     qPrintable(QStringLiteral("Chinese under English:\n") + left.join('\n')));
        }
        {
            const ui::InterfaceLanguage chinese(ui::Language::Chinese);
            Scene scene;
            const std::unique_ptr<QWidget> built = make(scene);
            QVERIFY(built != nullptr);
            // Qt's own parts (a dock's title buttons, "qt_*") speak Qt's Chinese catalogue here, as they
            // should; the program's texts are exactly as written.
            const auto own = [](QStringList texts) {
                // Matches the opening quote from NameOf() plus Qt's prefix, as in
                // "qt_dockwidget_closebutton". The list is taken by value, so asWritten itself
                // keeps its lines.
                texts.removeIf([](const QString& line) { return line.contains(QLatin1String("\"qt_")); });
                return texts;
            };
            // Compares line by line, in order. Both walks must therefore meet the same objects in
            // the same order, with the same wiring path and address.
            QCOMPARE(own(TextsOf(built.get())), own(asWritten));
        }
    }

    void messageBoxTexts_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("English") << true;
        QTest::newRow("Chinese") << false;
    }

    void messageBoxTexts() {
        QFETCH(bool, english);
        const ui::InterfaceLanguage language(english ? ui::Language::English : ui::Language::Chinese);
        // Has to exist before the first ShowMessageBox() call, as the checks below read the texts
        // it collected.
        ui::MessageBoxInterceptor boxes;
        const std::vector<std::string_view> texts{
            kTextNoWiring,   kTextNetworkOff,      kTextNetworkError,  kTextNoPortSelected,
            kTextChoosePort, kTextNoChannelChosen, kTextDelayTooSmall, kTextNoChannelSelected};
        QStringList written;
        for (const std::string_view text : texts) {
            // A string_view need not end in a null character, so the length is passed along.
            written << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            ui::ShowMessageBox(nullptr, written.back());
        }
        if (english) {
            QCOMPARE(Chinese(boxes.texts()), QStringList());
        } else {
            // Under Chinese the boxes must carry the constants unchanged, one for each call and in
            // the order of the calls.
            QCOMPARE(boxes.texts(), written);
        }
    }

    void qtsOwnDialogs_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("Chinese") << false << "确定"
                                 << "取消";
        QTest::newRow("English") << true << "OK"
                                 << "Cancel";
    }

    void qtsOwnDialogs() {
        QFETCH(bool, english);
        const ui::InterfaceLanguage language(english ? ui::Language::English : ui::Language::Chinese);
        QVERIFY2(language.complete(), "Qt's translations (qt6-translations-l10n) are installed");
        // The box is never shown. Its standard buttons are made in the constructor and take their
        // texts then, so the language has to be in place first.
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Lumagrid"), QStringLiteral("-"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        // QTEST compares with the current row's value in the named column, so no QFETCH is needed
        // for it.
        QTEST(box.button(QMessageBox::Ok)->text(), "ok");
        QTEST(box.button(QMessageBox::Cancel)->text(), "cancel");
    }
};

// Provides a main() that creates the application object before the slots run; widgets cannot be
// built without one. The class is defined in a .cpp file, so its moc output is included after it.
QTEST_MAIN(tst_Languages)
#include "tst_languages.moc"

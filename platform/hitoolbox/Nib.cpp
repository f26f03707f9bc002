// The nib: a folder "<name>.nib" in the bundle's resources holding one window description per
// window, "<window name>.ui" (Qt Designer's XML with absolute geometry). Each control carries a
// dynamic property "signature" (its four-character code); the window carries "dialogNumber", the
// id half of its controls' ControlIDs, "windowClass" and "closeBox".
#include "platform/hitoolbox/WindowWidget.h"

#include "platform/cf/CFBundle.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QXmlStreamReader>

#include <set>

// Holds just the folder path: each CreateWindowFromNib call reads its description from disk again,
// and the windows made keep nothing of the nib.
struct OpaqueIBNibRef {
    QString folder;
};

namespace hitoolbox {
namespace {

// The nibs that are open. A handle is looked up here before it is used, so a null or disposed one
// is refused without being read.
std::set<IBNibRef> g_nibs;

// One widget of a window description.
struct Item {
    QString qtClass;
    QString name;
    QRect geometry;
    QString text;
    QString signature;
    // Tells apart controls that share a Qt class: "color" makes a push button a bevel button, and
    // "userpane" makes a plain QWidget a user pane.
    QString kind;
    QString toolTip;
    bool isDefault = false;
    bool isCancel = false;
    // Read from the window's own item and used for the ControlIDs of its controls.
    int dialogNumber = 0;
    QString windowClass;
    bool closeBox = false;
    bool bold = false;
    bool elide = false;
};

struct Description {
    // Direct children of the window in file order, which is also the order their widgets are made
    // in.
    Item window;
    std::vector<Item> children;
};

// Reads the value of the property element the reader stands on.
void ReadProperty(QXmlStreamReader& xml, Item& item) {
    // The name must be taken before the reader moves on, since attributes belong to the current
    // start tag. Each branch below then has to consume its element to the end tag; otherwise the
    // loop would take an inner element for the next value.
    QString name = xml.attributes().value("name").toString();
    while (xml.readNextStartElement()) {
        QStringView element = xml.name();
        if (element == u"rect") {
            int x = 0, y = 0, w = 0, h = 0;
            while (xml.readNextStartElement()) {
                // Reading the text leaves the reader on the end tag, where name() still gives the
                // element's name, so the comparisons can follow. Text that is no number counts as
                // 0.
                int v = xml.readElementText().toInt();
                if (xml.name() == u"x") {
                    x = v;
                } else if (xml.name() == u"y") {
                    y = v;
                } else if (xml.name() == u"width") {
                    w = v;
                } else if (xml.name() == u"height") {
                    h = v;
                }
            }
            // Rectangles of other properties are read through and dropped, which keeps the reader
            // in step.
            if (name == "geometry") {
                item.geometry = QRect(x, y, w, h);
            }
        } else if (element == u"string") {
            QString value = xml.readElementText();
            // Designer names the visible text differently by widget: "text" on buttons and labels,
            // "title" on group boxes, "windowTitle" on the window. An item has one place for them
            // all.
            if (name == "text" || name == "title" || name == "windowTitle") {
                item.text = value;
            } else if (name == "signature") {
                item.signature = value;
            } else if (name == "kind") {
                item.kind = value;
            } else if (name == "windowClass") {
                item.windowClass = value;
            } else if (name == "toolTip") {
                item.toolTip = value;
            }
        } else if (element == u"number") {
            int value = xml.readElementText().toInt();
            if (name == "dialogNumber") {
                item.dialogNumber = value;
            }
        } else if (element == u"bool") {
            // Exactly "true" sets a flag; other text, such as "True" or "1", clears it.
            bool value = xml.readElementText() == "true";
            if (name == "default") {
                item.isDefault = value;
            } else if (name == "cancel") {
                item.isCancel = value;
            } else if (name == "closeBox") {
                item.closeBox = value;
            } else if (name == "elide") {
                item.elide = value;
            }
        } else if (element == u"font") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"bold") {
                    item.bold = xml.readElementText() == "true";
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
}

// Reads one widget and, when given a list, the widgets directly inside it. The recursive call
// passes no list, so anything nested deeper, such as a button inside a group box, is skipped.
// Returns false once the XML is malformed.
bool ReadWidget(QXmlStreamReader& xml, Item& item, std::vector<Item>* children) {
    item.qtClass = xml.attributes().value("class").toString();
    item.name = xml.attributes().value("name").toString();
    while (xml.readNextStartElement()) {
        if (xml.name() == u"property") {
            ReadProperty(xml, item);
        } else if (xml.name() == u"widget" && children) {
            Item child;
            if (!ReadWidget(xml, child, nullptr)) {
                return false;
            }
            children->push_back(child);
        } else {
            xml.skipCurrentElement();
        }
    }
    return !xml.hasError();
}

// Fills the description from a .ui file. It fails when the file cannot be opened, the root is not
// "ui", the XML is broken, or the window has no area. A file without a widget fails by the last
// test too, as its geometry stays empty.
bool ReadDescription(const QString& path, Description& description) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != u"ui") {
        return false;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() == u"widget") {
            if (!ReadWidget(xml, description.window, &description.children)) {
                return false;
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return !xml.hasError() && !description.window.geometry.isEmpty();
}

// Unknown and missing names fall back to a document window, so a description without "windowClass"
// still loads.
WindowClass ClassNamed(const QString& name) {
    if (name == "floating") {
        return kFloatingWindowClass;
    }
    if (name == "movableModal") {
        return kMovableModalWindowClass;
    }
    if (name == "utility") {
        return kUtilityWindowClass;
    }
    if (name == "plain") {
        return kPlainWindowClass;
    }
    return kDocumentWindowClass;
}

// Packs four Latin-1 characters with the first in the top byte: "abcd" gives 0x61626364. Any other
// length gives 0. The UInt8 casts keep characters above 0x7F from being sign-extended into the
// higher bytes.
OSType SignatureOf(const QString& text) {
    QByteArray bytes = text.toLatin1();
    if (bytes.size() != 4) {
        return 0;
    }
    return (OSType(UInt8(bytes[0])) << 24) | (OSType(UInt8(bytes[1])) << 16) |
           (OSType(UInt8(bytes[2])) << 8) | OSType(UInt8(bytes[3]));
}

// False means the item is no control and leaves the type unset, so the caller must not read it
// then. QGroupBox lands there on purpose, being made apart as a decoration.
bool TypeOf(const Item& item, ControlType* type) {
    if (item.qtClass == "QPushButton") {
        *type = item.kind == "color" ? ControlType::BevelButton : ControlType::PushButton;
    } else if (item.qtClass == "QCheckBox") {
        *type = ControlType::CheckBox;
    } else if (item.qtClass == "QRadioButton") {
        *type = ControlType::RadioButton;
    } else if (item.qtClass == "QLineEdit") {
        *type = ControlType::EditText;
    } else if (item.qtClass == "QLabel") {
        *type = ControlType::StaticText;
    } else if (item.qtClass == "QComboBox") {
        *type = ControlType::PopupButton;
    } else if (item.qtClass == "QSlider") {
        *type = ControlType::Slider;
    } else if (item.qtClass == "QWidget" && item.kind == "userpane") {
        *type = ControlType::UserPane;
    } else {
        return false;
    }
    return true;
}

} // namespace
} // namespace hitoolbox

using namespace hitoolbox;

OSStatus CreateNibReference(CFStringRef nibName, IBNibRef* outNibRef) {
    if (!outNibRef) {
        return paramErr;
    }
    *outNibRef = nullptr;
    if (!nibName) {
        return paramErr;
    }
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle) {
        return kIBCarbonRuntimeCantFindNibFile;
    }
    CFURLRef url = CFBundleCopyResourceURL(bundle, nibName, CFSTR("nib"), nullptr);
    if (!url) {
        return kIBCarbonRuntimeCantFindNibFile;
    }
    UInt8 path[4096];
    Boolean ok = CFURLGetFileSystemRepresentation(url, true, path, sizeof path);
    // The Copy call made the caller owner of the URL, and the path is already in the buffer, so it
    // is released here before the checks that may return.
    CFRelease(url);
    QString folder = QString::fromUtf8(reinterpret_cast<const char*>(path));
    if (!ok || !QDir(folder).exists()) {
        return kIBCarbonRuntimeCantFindNibFile;
    }
    auto* nib = new OpaqueIBNibRef{folder};
    g_nibs.insert(nib);
    *outNibRef = nib;
    return noErr;
}

void DisposeNibReference(IBNibRef nibRef) {
    // Erasing by value tells whether the handle was still open, so disposing null or the same nib
    // twice does nothing.
    if (g_nibs.erase(nibRef)) {
        delete nibRef;
    }
}

OSStatus CreateWindowFromNib(IBNibRef nibRef, CFStringRef name, WindowRef* outWindow) {
    if (!outWindow) {
        return paramErr;
    }
    *outWindow = nullptr;
    if (!g_nibs.count(nibRef) || !name) {
        return paramErr;
    }
    QString windowName = ToQString(name);
    // A window name is a file name inside the nib folder, never a path.
    if (windowName.isEmpty() || windowName.contains('/') || windowName.startsWith('.')) {
        return kIBCarbonRuntimeCantFindObject;
    }
    Description description;
    if (!ReadDescription(QDir(nibRef->folder).filePath(windowName + ".ui"), description)) {
        return kIBCarbonRuntimeCantFindObject;
    }
    const Item& window = description.window;
    // Each nib window gets the standard handler; of the other attributes, a description can ask
    // for the close box alone.
    WindowAttributes attributes = kWindowStandardHandlerAttribute;
    if (window.closeBox) {
        attributes |= kWindowCloseBoxAttribute;
    }
    // A Rect runs top, left, bottom, right. A window 300 wide and 200 high becomes {100, 100, 300,
    // 400}: the description's size counts, its position does not.
    Rect bounds{100, 100, short(100 + window.geometry.height()),
                short(100 + window.geometry.width())};
    WindowRef ref = nullptr;
    OSStatus status = CreateNewWindow(ClassNamed(window.windowClass), attributes, &bounds, &ref);
    if (status != noErr) {
        return status;
    }
    ToolboxWindow* object = WindowFor(ref);
    object->widget->setWindowTitle(window.text);
    object->widget->setObjectName(window.name);
    // Decorations first, so that the controls drawn over them stay on top.
    for (const Item& item : description.children) {
        if (item.qtClass == "QGroupBox") {
            // A group box is a bare Qt widget owned by the window's widget, without a ControlRef,
            // so the control calls cannot reach it.
            auto* box = new QGroupBox(item.text, object->widget);
            box->setGeometry(item.geometry);
        }
    }
    for (const Item& item : description.children) {
        ControlType type;
        // An item of an unsupported class is left out, as is a control that cannot be made below;
        // the window still opens with the rest.
        if (!TypeOf(item, &type)) {
            continue;
        }
        // The far edges are added up because QRect::bottom() and right() name the last pixel
        // inside. A top of 20 and a height of 30 give 50 here, where bottom() would give 49.
        Rect controlBounds{short(item.geometry.top()), short(item.geometry.left()),
                           short(item.geometry.top() + item.geometry.height()),
                           short(item.geometry.left() + item.geometry.width())};
        ControlRef control = nullptr;
        if (MakeControl(ref, type, &controlBounds, item.text, &control) != noErr) {
            continue;
        }
        // Within this loop object is the control and hides the window's object of the same name.
        ToolboxControl* object = ControlFor(control);
        object->widget->setObjectName(item.name);
        object->isDefault = item.isDefault;
        object->isCancel = item.isCancel;
        if (!item.toolTip.isEmpty()) {
            object->widget->setToolTip(item.toolTip);
        }
        if (item.bold) {
            QFont font = object->widget->font();
            font.setBold(true);
            object->widget->setFont(font);
        }
        if (auto* button = qobject_cast<QPushButton*>(object->widget)) {
            button->setDefault(item.isDefault);
            // Auto-default would let Qt make a focused button of a dialog the default one, in
            // place of the button the description marks.
            button->setAutoDefault(false);
        }
        if (type == ControlType::RadioButton) {
            object->autoToggle = false;
        }
        if (!item.signature.isEmpty()) {
            // Controls of one window share its dialog number, so their signatures must tell them
            // apart. Without a signature the id stays {0, 0}.
            object->id = ControlID{SignatureOf(item.signature), window.dialogNumber};
        }
        if (item.elide) {
            // A text too long for the label is cut in the middle, the whole in its tooltip.
            object->widget->setProperty(kElideProperty, true);
        }
        // Has to come after the signature step, because it clears an id that step may have set.
        if (item.qtClass == "QLabel" && item.name.startsWith("label")) {
            // A decoration label: not a control anyone binds.
            object->id = ControlID{0, 0};
        }
    }
    *outWindow = ref;
    // The output is filled at the very end, so each failing return leaves the caller a null
    // window.
    return noErr;
}

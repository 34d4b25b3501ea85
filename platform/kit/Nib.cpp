/*
 * Builds a view tree from a JSON nib and wires it to an owning controller. load checks the name
 * and resolves it under the resources' nibs directory. loadFile reads and depth-checks the JSON,
 * lets the owner declare its outlets and actions, then has a Loader create each view through a
 * class registry and set its properties. The Loader also binds outlets, actions and delegates
 * against those declarations, and loadFile finally checks that every required outlet was bound.
 * Any problem throws std::runtime_error prefixed with "nib <name>:". imageNames walks the same
 * JSON only to list image names and builds no views.
 */
#include "platform/kit/Nib.h"

#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/kit/JsonNesting.h"
#include "platform/kit/Resources.h"
#include "platform/kit/UIKit.h"
#include "platform/kit/UIWebView.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Filled on the first call of any kind, so the built-in classes are present before
// registerViewClass inserts; a registration under a built-in name therefore replaces that factory.
std::map<std::string, Nib::ViewFactory>& viewClasses() {
    static std::map<std::string, Nib::ViewFactory> m;
    if (m.empty()) {
        m["UIView"] = [](CGRect f) { return std::make_shared<UIView>(f); };
        m["UILabel"] = [](CGRect f) { return std::make_shared<UILabel>(f); };
        m["UIImageView"] = [](CGRect f) { return std::make_shared<UIImageView>(f); };
        m["UIButton"] = [](CGRect f) { return std::make_shared<UIButton>(f); };
        m["UITextField"] = [](CGRect f) { return std::make_shared<UITextField>(f); };
        m["UITextView"] = [](CGRect f) { return std::make_shared<UITextView>(f); };
        m["UISwitch"] = [](CGRect f) { return std::make_shared<UISwitch>(f); };
        m["UISlider"] = [](CGRect f) { return std::make_shared<UISlider>(f); };
        m["UIPageControl"] = [](CGRect f) { return std::make_shared<UIPageControl>(f); };
        // This constructor takes a style rather than a frame, so the view starts gray and gets its
        // frame afterwards; a nib "style" key can change the style later in apply.
        m["UIActivityIndicatorView"] = [](CGRect f) {
            auto v = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
            v->setFrame(f);
            return v;
        };
        m["UIScrollView"] = [](CGRect f) { return std::make_shared<UIScrollView>(f); };
        m["UITableView"] = [](CGRect f) { return std::make_shared<UITableView>(f); };
        m["UIPickerView"] = [](CGRect f) { return std::make_shared<UIPickerView>(f); };
        m["UIWebView"] = [](CGRect f) { return std::make_shared<UIWebView>(f); };
    }
    return m;
}

// Empty until registerController is called; in this file it is read only through Nib::controllers.
std::map<std::string, Nib::ControllerFactory>& controllerFactories() {
    static std::map<std::string, Nib::ControllerFactory> m;
    return m;
}

// Per-load state: the nib name for error messages, the owner that receives outlets and delegates,
// and the connections the owner declared. bound holds the outlet names actually connected, which
// loadFile compares with the required ones.
struct Loader {
    std::string nib;
    UIViewController* owner;
    NibConnections connections;
    std::set<std::string> bound;

    // Marked noreturn so that helpers such as state and alignment can end on a fail call without
    // returning a value.
    [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error("nib " + nib + ": " + what); }

    // The typed readers check the JSON type and name the key in the error, e.g. {"tag": "3"} fails
    // with "\"tag\" must be a number".
    double number(const json& v, const char* key) const {
        if (!v.is_number()) fail(std::string("\"") + key + "\" must be a number");
        return v.get<double>();
    }
    bool boolean(const json& v, const char* key) const {
        if (!v.is_boolean()) fail(std::string("\"") + key + "\" must be true or false");
        return v.get<bool>();
    }
    std::string text(const json& v, const char* key) const {
        if (!v.is_string()) fail(std::string("\"") + key + "\" must be a text");
        return v.get<std::string>();
    }
    CGRect rect(const json& v) const {
        if (!v.is_array() || v.size() != 4) fail("\"frame\" must be [x, y, width, height]");
        return CGRectMake(number(v[0], "frame"), number(v[1], "frame"), number(v[2], "frame"), number(v[3], "frame"));
    }
    UIEdgeInsets insets(const json& v, const char* key) const {
        if (!v.is_array() || v.size() != 4) fail(std::string("\"") + key + "\" must be [top, left, bottom, right]");
        return UIEdgeInsetsMake(number(v[0], key), number(v[1], key), number(v[2], key), number(v[3], key));
    }
    // Accepts the names white, black and clear, or a 3- or 4-element array; with three elements
    // the fourth component defaults to 1.0.
    UIColor color(const json& v, const char* key) const {
        if (v.is_string()) {
            const std::string s = v.get<std::string>();
            if (s == "white") return UIColor::whiteColor();
            if (s == "black") return UIColor::blackColor();
            if (s == "clear") return UIColor::clearColor();
            fail(std::string("unknown colour \"") + s + "\"");
        }
        if (!v.is_array() || (v.size() != 3 && v.size() != 4)) fail(std::string("\"") + key + "\" must be [r, g, b(, a)]");
        return UIColor::fromRGB255(number(v[0], key), number(v[1], key), number(v[2], key),
                                   v.size() == 4 ? number(v[3], key) : 1.0);
    }
    // "name" wins over "bold", and "bold" is then never read, so {"size": 14, "name": "X", "bold":
    // 1} loads the named font without error; a false "bold" gives the plain system font.
    UIFont font(const json& v) const {
        if (!v.is_object() || !v.contains("size")) fail("\"font\" must be {\"size\": n} with optional \"bold\" or \"name\"");
        double size = number(v["size"], "font");
        if (v.contains("name")) return UIFont::fontWithNamesize(text(v["name"], "font"), size);
        if (v.contains("bold") && boolean(v["bold"], "font")) return UIFont::boldSystemFontOfSize(size);
        return UIFont::systemFontOfSize(size);
    }
    // Image names are resolved while loading, so a missing image fails the whole nib instead of
    // leaving an empty view.
    std::shared_ptr<UIImage> image(const json& v, const char* key) const {
        const std::string name = text(v, key);
        auto img = UIImage::imageNamed(name);
        if (!img) fail("unknown image name \"" + name + "\"");
        return img;
    }
    // Only single named states are accepted; a combination of states cannot be written.
    unsigned state(const std::string& s) const {
        if (s == "normal") return UIControlStateNormal;
        if (s == "highlighted") return UIControlStateHighlighted;
        if (s == "selected") return UIControlStateSelected;
        if (s == "disabled") return UIControlStateDisabled;
        fail("unknown control state \"" + s + "\"");
    }
    NSTextAlignment alignment(const json& v) const {
        const std::string s = text(v, "textAlignment");
        if (s == "left") return NSTextAlignmentLeft;
        if (s == "center") return NSTextAlignmentCenter;
        if (s == "right") return NSTextAlignmentRight;
        fail("unknown text alignment \"" + s + "\"");
    }
    // Delegate and data source keys require the owner to implement the matching interface, checked
    // with dynamic_cast at load time.
    template <class P>
    P* ownerAs(const char* protocol) const {
        auto* p = dynamic_cast<P*>(owner);
        if (!p) fail(std::string("the owner does not adopt ") + protocol);
        return p;
    }
    // The only target a delegate-like key can name is the owner itself.
    void wantOwner(const json& v, const char* key) const {
        if (text(v, key) != "owner") fail(std::string("\"") + key + "\" can only be \"owner\"");
    }

    // Creates the view, applies its properties, then builds the children depth-first and only
    // afterwards binds its own outlet, so children's outlets are bound before their parent's.
    std::shared_ptr<UIView> build(const json& node, bool isRoot) {
        if (!node.is_object()) fail("a view must be an object");
        const std::string cls = node.contains("class") ? text(node["class"], "class") : "UIView";
        auto it = viewClasses().find(cls);
        if (it == viewClasses().end()) fail("unknown view class \"" + cls + "\"");
        // A missing "class" means UIView and a missing "frame" means CGRectZero.
        const CGRect frame = node.contains("frame") ? rect(node["frame"]) : CGRectZero;
        std::shared_ptr<UIView> view;
        // A button with "type" or a table with "style" is built directly, bypassing the registered
        // factory, because those choices are fixed at construction. Without those keys the class's
        // factory is used.
        if (cls == "UIButton" && node.contains("type")) {
            const std::string t = text(node["type"], "type");
            if (t != "custom" && t != "system") fail("unknown button type \"" + t + "\"");
            view = std::make_shared<UIButton>(frame, t == "custom" ? UIButtonTypeCustom : UIButtonTypeSystem);
        } else if (cls == "UITableView" && node.contains("style")) {
            const std::string s = text(node["style"], "style");
            if (s != "plain" && s != "grouped") fail("unknown table style \"" + s + "\"");
            view = std::make_shared<UITableView>(frame, s == "grouped" ? UITableViewStyleGrouped : UITableViewStylePlain);
        } else {
            view = it->second(frame);
        }
        // The root stretches with its container unless the nib says otherwise; an explicit
        // "autoresizing" is applied in apply, so a value of "" leaves the root with no flexible
        // sides.
        if (isRoot && !node.contains("autoresizing"))
            view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        apply(*view, node, cls);
        if (node.contains("subviews")) {
            if (!node["subviews"].is_array()) fail("\"subviews\" must be a list");
            for (const auto& child : node["subviews"]) view->addSubview(build(child, false));
        }
        if (node.contains("outlet")) {
            const std::string name = text(node["outlet"], "outlet");
            // An outlet must be declared by the owner first; a false result from bindOutlet means
            // the declared outlet refuses this view class.
            if (!connections.hasOutlet(name)) fail("outlet \"" + name + "\" is not declared by its controller");
            if (!connections.bindOutlet(name, view)) fail("outlet \"" + name + "\" does not take a " + cls);
            bound.insert(name);
            // The view is also recorded on the owner by name, besides the declared binding.
            owner->recordNibOutlet(name, view);
        }
        return view;
    }

    // Each key is handled by the first branch whose view kind matches. So a key such as "text",
    // "font" or "delegate" means different setters on different views, and a key that none of this
    // view's kinds claims fails.
    void apply(UIView& v, const json& node, const std::string& cls) {
        // Keys that build consumes, plus "comment", which is ignored so nibs can carry notes.
        static const std::set<std::string> structural{"class", "frame", "subviews", "outlet", "comment", "type", "style"};
        // Each cast is null when the view is not of that kind, which is what the branch conditions
        // below test.
        auto* label = dynamic_cast<UILabel*>(&v);
        auto* imageView = dynamic_cast<UIImageView*>(&v);
        auto* control = dynamic_cast<UIControl*>(&v);
        auto* button = dynamic_cast<UIButton*>(&v);
        auto* field = dynamic_cast<UITextField*>(&v);
        auto* textView = dynamic_cast<UITextView*>(&v);
        auto* sw = dynamic_cast<UISwitch*>(&v);
        auto* slider = dynamic_cast<UISlider*>(&v);
        auto* pages = dynamic_cast<UIPageControl*>(&v);
        auto* spinner = dynamic_cast<UIActivityIndicatorView*>(&v);
        auto* scroll = dynamic_cast<UIScrollView*>(&v);
        auto* table = dynamic_cast<UITableView*>(&v);
        auto* picker = dynamic_cast<UIPickerView*>(&v);
        for (auto& [key, val] : node.items()) {
            if (structural.count(key)) {
                // "style" is valid only on tables, where build already used it, and on activity
                // indicators, where it is applied just below; "type" is valid only on buttons.
                if (key == "style" && cls != "UITableView" && cls != "UIActivityIndicatorView")
                    fail("unknown property \"style\" for " + cls);
                if (key == "type" && !button) fail("unknown property \"type\" for " + cls);
                if (key == "style" && spinner) {
                    const std::string s = text(val, "style");
                    if (s == "gray") spinner->setActivityIndicatorViewStyle(UIActivityIndicatorViewStyleGray);
                    else if (s == "white") spinner->setActivityIndicatorViewStyle(UIActivityIndicatorViewStyleWhite);
                    else if (s == "whiteLarge") spinner->setActivityIndicatorViewStyle(UIActivityIndicatorViewStyleWhiteLarge);
                    else fail("unknown indicator style \"" + s + "\"");
                }
                continue;
            }
            // Points into key and stays valid only for this iteration.
            const char* k = key.c_str();
            // All views.
            if (key == "tag") v.setTag(static_cast<int>(number(val, k)));
            else if (key == "hidden") v.setHidden(boolean(val, k));
            else if (key == "alpha") v.setAlpha(number(val, k));
            else if (key == "backgroundColor") v.setBackgroundColor(color(val, k));
            else if (key == "clipsToBounds") v.setClipsToBounds(boolean(val, k));
            else if (key == "userInteractionEnabled") v.setUserInteractionEnabled(boolean(val, k));
            else if (key == "cornerRadius") v.layer().setCornerRadius(number(val, k));
            else if (key == "borderWidth") v.layer().setBorderWidth(number(val, k));
            else if (key == "borderColor") v.layer().setBorderColor(color(val, k));
            else if (key == "autoresizing") {
                // Letters combine into one mask and spaces are ignored: "W H" gives flexible width
                // and height, while "" gives no flexible sides.
                unsigned m = 0;
                for (char c : text(val, k)) {
                    switch (c) {
                        case 'W': m |= UIViewAutoresizingFlexibleWidth; break;
                        case 'H': m |= UIViewAutoresizingFlexibleHeight; break;
                        case 'L': m |= UIViewAutoresizingFlexibleLeftMargin; break;
                        case 'R': m |= UIViewAutoresizingFlexibleRightMargin; break;
                        case 'T': m |= UIViewAutoresizingFlexibleTopMargin; break;
                        case 'B': m |= UIViewAutoresizingFlexibleBottomMargin; break;
                        case ' ': break;
                        default: fail(std::string("unknown autoresizing letter '") + c + "'");
                    }
                }
                v.setAutoresizingMask(m);
            } else if (key == "contentMode") {
                const std::string s = text(val, k);
                if (s == "scaleToFill") v.setContentMode(UIViewContentModeScaleToFill);
                else if (s == "aspectFit") v.setContentMode(UIViewContentModeScaleAspectFit);
                else if (s == "aspectFill") v.setContentMode(UIViewContentModeScaleAspectFill);
                else if (s == "center") v.setContentMode(UIViewContentModeCenter);
                else fail("unknown content mode \"" + s + "\"");
            }
            // Labels.
            else if (label && key == "text") label->setText(text(val, k));
            else if (label && key == "font") label->setFont(font(val));
            else if (label && key == "textColor") label->setTextColor(color(val, k));
            else if (label && key == "textAlignment") label->setTextAlignment(alignment(val));
            else if (label && key == "numberOfLines") label->setNumberOfLines(static_cast<int>(number(val, k)));
            // Image views.
            else if (imageView && key == "image") imageView->setImage(image(val, k));
            else if (imageView && key == "highlightedImage") imageView->setHighlightedImage(image(val, k));
            // Controls.
            else if (control && key == "enabled") control->setEnabled(boolean(val, k));
            else if (control && key == "selected") control->setSelected(boolean(val, k));
            else if (control && key == "actions") {
                // Maps event names to action names, e.g. {"touchUpInside": "save"}. Each action
                // must be one the owner declared, and it is handed to bindAction together with
                // this control and the event mask.
                if (!val.is_object()) fail("\"actions\" must map events to action names");
                for (auto& [ev, name] : val.items()) {
                    unsigned events = 0;
                    if (ev == "touchUpInside") events = UIControlEventTouchUpInside;
                    else if (ev == "valueChanged") events = UIControlEventValueChanged;
                    else if (ev == "editingDidEndOnExit") events = UIControlEventEditingDidEndOnExit;
                    else if (ev == "editingChanged") events = UIControlEventEditingChanged;
                    else if (ev == "touchDown") events = UIControlEventTouchDown;
                    else fail("unknown control event \"" + ev + "\"");
                    const std::string action = text(name, "actions");
                    if (!connections.hasAction(action))
                        fail("action \"" + action + "\" is not declared by its controller");
                    connections.bindAction(action, control, events);
                }
            }
            // Buttons.
            else if (button && (key == "titles" || key == "titleColors" || key == "images" || key == "backgroundImages")) {
                if (!val.is_object()) fail(std::string("\"") + k + "\" must map states to values");
                for (auto& [st, x] : val.items()) {
                    const unsigned s = state(st);
                    if (key == "titles") button->setTitleforState(text(x, k), s);
                    else if (key == "titleColors") button->setTitleColorforState(color(x, k), s);
                    else if (key == "images") button->setImageforState(image(x, k), s);
                    else button->setBackgroundImageforState(image(x, k), s);
                }
            } else if (button && key == "font") button->titleLabel()->setFont(font(val));
            else if (button && key == "titleEdgeInsets") button->setTitleEdgeInsets(insets(val, k));
            else if (button && key == "contentEdgeInsets") button->setContentEdgeInsets(insets(val, k));
            else if (button && key == "imageEdgeInsets") button->setImageEdgeInsets(insets(val, k));
            // Text fields.
            else if (field && key == "text") field->setText(text(val, k));
            else if (field && key == "placeholder") field->setPlaceholder(text(val, k));
            else if (field && key == "secure") field->setSecureTextEntry(boolean(val, k));
            else if (field && key == "font") field->setFont(font(val));
            else if (field && key == "textColor") field->setTextColor(color(val, k));
            else if (field && key == "textAlignment") field->setTextAlignment(alignment(val));
            else if (field && key == "returnKey") {
                // Return keys and border styles are looked up in fixed tables, and a name outside
                // them fails.
                static const std::map<std::string, UIReturnKeyType> keys{{"default", UIReturnKeyDefault}, {"go", UIReturnKeyGo},
                    {"next", UIReturnKeyNext}, {"done", UIReturnKeyDone}, {"search", UIReturnKeySearch}, {"send", UIReturnKeySend}};
                auto f = keys.find(text(val, k));
                if (f == keys.end()) fail("unknown return key");
                field->setReturnKeyType(f->second);
            } else if (field && key == "keyboard") {
                const std::string s = text(val, k);
                if (s == "default") field->setKeyboardType(UIKeyboardTypeDefault);
                else if (s == "email") field->setKeyboardType(UIKeyboardTypeEmailAddress);
                else if (s == "number") field->setKeyboardType(UIKeyboardTypeNumberPad);
                else fail("unknown keyboard \"" + s + "\"");
            } else if (field && key == "borderStyle") {
                static const std::map<std::string, UITextBorderStyle> styles{{"none", UITextBorderStyleNone},
                    {"line", UITextBorderStyleLine}, {"bezel", UITextBorderStyleBezel}, {"roundedRect", UITextBorderStyleRoundedRect}};
                auto f = styles.find(text(val, k));
                if (f == styles.end()) fail("unknown border style");
                field->setBorderStyle(f->second);
            } else if (field && key == "delegate") {
                // Delegates are limited to the owner, which must adopt UITextFieldDelegate.
                wantOwner(val, k);
                field->setDelegate(ownerAs<UITextFieldDelegate>("UITextFieldDelegate"));
            }
            // Text views.
            else if (textView && key == "text") textView->setText(text(val, k));
            else if (textView && key == "font") textView->setFont(font(val));
            else if (textView && key == "textColor") textView->setTextColor(color(val, k));
            else if (textView && key == "editable") textView->setEditable(boolean(val, k));
            else if (textView && key == "selectable") textView->setSelectable(boolean(val, k));
            else if (textView && key == "delegate") {
                wantOwner(val, k);
                textView->setDelegate(ownerAs<UITextViewDelegate>("UITextViewDelegate"));
            }
            // Switches, sliders, page controls, indicators.
            else if (sw && key == "on") sw->setOn(boolean(val, k));
            else if (slider && key == "minimumValue") slider->setMinimumValue(static_cast<float>(number(val, k)));
            else if (slider && key == "maximumValue") slider->setMaximumValue(static_cast<float>(number(val, k)));
            else if (slider && key == "value") slider->setValue(static_cast<float>(number(val, k)));
            else if (pages && key == "numberOfPages") pages->setNumberOfPages(static_cast<int>(number(val, k)));
            else if (pages && key == "currentPage") pages->setCurrentPage(static_cast<int>(number(val, k)));
            else if (spinner && key == "animating") {
                // True starts the indicator and false stops it, whatever state the factory left it
                // in.
                if (boolean(val, k)) spinner->startAnimating();
                else spinner->stopAnimating();
            }
            // Tables.
            else if (table && key == "rowHeight") table->setRowHeight(number(val, k));
            else if (table && key == "separatorStyle") {
                const std::string s = text(val, k);
                if (s == "none") table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
                else if (s == "singleLine") table->setSeparatorStyle(UITableViewCellSeparatorStyleSingleLine);
                else fail("unknown separator style \"" + s + "\"");
            } else if (table && key == "dataSource") {
                // Table branches come before scroll branches, so a view that is both a table and a
                // scroll view gets its "delegate" as a table delegate.
                wantOwner(val, k);
                table->setDataSource(ownerAs<UITableViewDataSource>("UITableViewDataSource"));
            } else if (table && key == "delegate") {
                wantOwner(val, k);
                table->setDelegate(ownerAs<UITableViewDelegate>("UITableViewDelegate"));
            }
            // Scroll views.
            else if (scroll && key == "contentSize") {
                if (!val.is_array() || val.size() != 2) fail("\"contentSize\" must be [width, height]");
                scroll->setContentSize({number(val[0], k), number(val[1], k)});
            } else if (scroll && key == "pagingEnabled") scroll->setPagingEnabled(boolean(val, k));
            else if (scroll && key == "scrollEnabled") scroll->setScrollEnabled(boolean(val, k));
            else if (scroll && key == "bounces") scroll->setBounces(boolean(val, k));
            else if (scroll && key == "showsHorizontalScrollIndicator") scroll->setShowsHorizontalScrollIndicator(boolean(val, k));
            else if (scroll && key == "showsVerticalScrollIndicator") scroll->setShowsVerticalScrollIndicator(boolean(val, k));
            else if (scroll && key == "delegate") {
                wantOwner(val, k);
                scroll->setDelegate(ownerAs<UIScrollViewDelegate>("UIScrollViewDelegate"));
            }
            // Pickers.
            else if (picker && key == "dataSource") {
                wantOwner(val, k);
                picker->setDataSource(ownerAs<UIPickerViewDataSource>("UIPickerViewDataSource"));
            } else if (picker && key == "delegate") {
                wantOwner(val, k);
                picker->setDelegate(ownerAs<UIPickerViewDelegate>("UIPickerViewDelegate"));
            } else if (picker && key == "showsSelectionIndicator") picker->setShowsSelectionIndicator(boolean(val, k));
            else fail("unknown property \"" + key + "\" for " + cls);
        }
    }
};

// A lenient counterpart of the loader. Only image-valued keys holding strings are listed,
// non-strings and unknown keys are skipped, names are not checked against the resources, and
// repeats are kept in tree order.
void collectImages(const json& node, std::vector<std::string>& out) {
    if (!node.is_object()) return;
    for (const char* key : {"image", "highlightedImage"})
        if (node.contains(key) && node[key].is_string()) out.push_back(node[key].get<std::string>());
    for (const char* key : {"images", "backgroundImages"})
        if (node.contains(key) && node[key].is_object())
            for (auto& [s, v] : node[key].items())
                if (v.is_string()) out.push_back(v.get<std::string>());
    if (node.contains("subviews") && node["subviews"].is_array())
        for (const auto& c : node["subviews"]) collectImages(c, out);
}

json readJson(const fs::path& file, const std::string& name) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("nib " + name + ": not found at " + file.string());
    // Reads the whole file as text so its nesting can be measured before parsing.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The loader walks the tree recursively.
    if (!JsonNesting::within(text))
        throw std::runtime_error("nib " + name + ": nested deeper than " + std::to_string(JsonNesting::kMaxDepth));
    // Parsing without exceptions turns bad JSON into a discarded value, which is reported below
    // with the same message as a wrong shape.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("view"))
        throw std::runtime_error("nib " + name + ": not a nib (JSON object with \"view\")");
    return j;
}

}  // namespace

// E.g. the name "Main" resolves to the file Main.json in the nibs folder under
// Resources::directory().
fs::path Nib::pathForNib(const std::string& name) {
    return Resources::directory() / "nibs" / (name + ".json");
}

std::shared_ptr<UIView> Nib::load(const std::string& name, UIViewController* owner) {
    // Empty names and names containing '/' or ".." are refused before any path is built.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        throw std::runtime_error("nib \"" + name + "\": not a nib name");
    return loadFile(pathForNib(name), owner);
}

std::shared_ptr<UIView> Nib::loadFile(const fs::path& file, UIViewController* owner) {
    // The file stem serves as the nib name in error messages, also for files given directly by
    // path.
    const std::string name = file.stem().string();
    json j = readJson(file, name);
    Loader loader{name, owner, {}, {}};
    // Checked here because the owner is dereferenced on the next line.
    if (!owner) loader.fail("no owner");
    // Declarations must come before build, which checks every outlet and action against them.
    owner->declareNibConnections(loader.connections);
    auto root = loader.build(j["view"], true);
    // Required outlets may differ between pad and other devices. They are checked only after the
    // whole tree is built, since any view in it may bind them.
    for (const auto& outlet : loader.connections.requiredOutlets(UIDevice::currentDevice().isPad()))
        if (!loader.bound.count(outlet)) loader.fail("outlet \"" + outlet + "\" is missing");
    return root;
}

// Replaces any factory already registered under that name, built-in ones included.
void Nib::registerViewClass(const std::string& className, ViewFactory factory) {
    viewClasses()[className] = std::move(factory);
}

bool Nib::isViewClassRegistered(const std::string& className) {
    return viewClasses().count(className) > 0;
}

void Nib::registerController(const std::string& nibName, ControllerFactory factory) {
    controllerFactories()[nibName] = std::move(factory);
}

const std::map<std::string, Nib::ControllerFactory>& Nib::controllers() {
    return controllerFactories();
}

// Applies the same file checks as loading but needs no owner and creates no views.
std::vector<std::string> Nib::imageNames(const fs::path& file) {
    json j = readJson(file, file.stem().string());
    std::vector<std::string> out;
    collectImages(j["view"], out);
    return out;
}

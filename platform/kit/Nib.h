#pragma once
// Nibs: resources/nibs/<Name>.json, a tree of views:
//
//   { "view": { "class": "UIView", "frame": [0, 0, 320, 568],
//               "autoresizing": "WH", "backgroundColor": [240, 240, 240],
//               "subviews": [ { "class": "UIButton", "frame": [...],
//                               "outlet": "btLogin",
//                               "titles": { "normal": "登录" },
//                               "backgroundImages": { "normal": "btn_two_characters" },
//                               "actions": { "touchUpInside": "OnLogin" } } ] } }
//
// The root is the owner's view. Each view may name an `outlet` and, for
// controls, `actions` ("touchUpInside", "valueChanged", "editingDidEndOnExit",
// "editingChanged"); "delegate" and "dataSource" with the value "owner"
// connect table views, scroll views, pickers, text fields and text views to
// the owner. The owner declares its outlets and actions in one table
// (UIViewController::declareNibConnections); loading fails with
// std::runtime_error naming the nib and the culprit on an undeclared outlet or
// action, an outlet of the wrong class, an unknown class, property or image,
// and on a declared outlet the nib lacks. An outlet declared for one device
// (NibDevice::Phone or NibDevice::Pad) is required only when the nib is
// loaded on that device (the idiom of UIDevice::currentDevice()).
//
// Properties (by class; colours are [r, g, b] out of 255 or [r, g, b, a] with
// alpha out of 1, or "white", "black", "clear"; fonts are {"size": 15},
// {"size": 15, "bold": true} or {"name": "Helvetica", "size": 18}; state maps
// take "normal", "highlighted", "selected", "disabled"):
//   all views: frame, tag, hidden, alpha, backgroundColor, clipsToBounds,
//     userInteractionEnabled, autoresizing (letters W H L R T B: flexible
//     width, height, left, right, top, bottom margin), cornerRadius,
//     borderWidth, borderColor, contentMode ("scaleToFill", "aspectFit",
//     "aspectFill", "center"), subviews, outlet, comment
//   UILabel: text, font, textColor, textAlignment ("left", "center", "right"),
//     numberOfLines
//   UIImageView: image, highlightedImage
//   UIControl: enabled, selected, actions
//   UIButton: type ("custom", "system"), titles, titleColors, images,
//     backgroundImages, font, titleEdgeInsets, contentEdgeInsets,
//     imageEdgeInsets ([top, left, bottom, right])
//   UITextField: text, placeholder, secure, font, textColor, textAlignment,
//     returnKey ("default", "go", "next", "done", "search", "send"),
//     keyboard ("default", "email", "number"), borderStyle ("none", "line",
//     "bezel", "roundedRect"), delegate
//   UITextView: text, font, textColor, editable, selectable, delegate
//   UISwitch: on;  UISlider: minimumValue, maximumValue, value
//   UIPageControl: numberOfPages, currentPage
//   UIActivityIndicatorView: style ("gray", "white", "whiteLarge"), animating
//   UIScrollView (and tables): contentSize, pagingEnabled, scrollEnabled,
//     bounces, showsHorizontalScrollIndicator, showsVerticalScrollIndicator,
//     delegate
//   UITableView: style ("plain", "grouped"), rowHeight, separatorStyle
//     ("none", "singleLine"), dataSource
//   UIPickerView: dataSource, delegate, showsSelectionIndicator
// Views of the application's own classes are registered by name with
// Nib::registerViewClass and take the UIView properties.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/kit/UIControl.h"
#include "platform/kit/UIViewController.h"

// The devices on which a nib must hold an outlet.
enum class NibDevice { Both, Phone, Pad };

// The outlets and actions a controller declares (one table per controller).
class NibConnections {
public:
    template <class V>
    void outlet(const std::string& name, std::shared_ptr<V>& member, NibDevice device = NibDevice::Both) {
        m_outlets[name] = Outlet{[&member](const std::shared_ptr<UIView>& v) {
                                     auto typed = std::dynamic_pointer_cast<V>(v);
                                     if (!typed) return false;
                                     member = typed;
                                     return true;
                                 },
                                 device};
    }
    template <class T, class S>
    void action(const std::string& name, T* target, void (T::*fn)(S*)) {
        m_actions[name] = [target, fn](UIControl* c, unsigned events) {
            c->addTargetactionforControlEvents(target, fn, events);
        };
    }
    template <class T>
    void action(const std::string& name, T* target, void (T::*fn)()) {
        m_actions[name] = [target, fn](UIControl* c, unsigned events) {
            c->addTargetactionforControlEvents(target, fn, events);
        };
    }

    bool hasOutlet(const std::string& name) const { return m_outlets.count(name) > 0; }
    bool hasAction(const std::string& name) const { return m_actions.count(name) > 0; }
    // For the loader: false when the view is not of the outlet's class.
    bool bindOutlet(const std::string& name, const std::shared_ptr<UIView>& view) const {
        return m_outlets.at(name).bind(view);
    }
    void bindAction(const std::string& name, UIControl* control, unsigned events) const {
        m_actions.at(name)(control, events);
    }
    // The outlets a nib loaded on this device must hold.
    std::vector<std::string> requiredOutlets(bool pad) const {
        std::vector<std::string> out;
        for (const auto& [name, o] : m_outlets)
            if (o.device == NibDevice::Both || (o.device == NibDevice::Pad) == pad) out.push_back(name);
        return out;
    }

private:
    struct Outlet {
        std::function<bool(const std::shared_ptr<UIView>&)> bind;
        NibDevice device = NibDevice::Both;
    };
    std::map<std::string, Outlet> m_outlets;
    std::map<std::string, std::function<void(UIControl*, unsigned)>> m_actions;
};

class Nib {
public:
    using ViewFactory = std::function<std::shared_ptr<UIView>(CGRect frame)>;
    using ControllerFactory = std::function<std::shared_ptr<UIViewController>()>;

    // Loads resources/nibs/<name>.json for the owner: builds the views, binds
    // the outlets and actions the owner declares, and returns the root view.
    static std::shared_ptr<UIView> load(const std::string& name, UIViewController* owner);
    // The same from a given file (tests).
    static std::shared_ptr<UIView> loadFile(const std::filesystem::path& file, UIViewController* owner);
    static std::filesystem::path pathForNib(const std::string& name);

    // Views of the application's own classes that nibs may name.
    static void registerViewClass(const std::string& className, ViewFactory factory);
    static bool isViewClassRegistered(const std::string& className);

    // The controller that owns each nib (for the check of every nib).
    static void registerController(const std::string& nibName, ControllerFactory factory);
    static const std::map<std::string, ControllerFactory>& controllers();

    // The image names a nib file refers to.
    static std::vector<std::string> imageNames(const std::filesystem::path& file);
};

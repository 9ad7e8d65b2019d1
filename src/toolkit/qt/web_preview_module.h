// The one meeting point of the program and its web preview module (libbildkranz_web_preview.so,
// the only part of the program that links Qt WebEngine): the module exports kCreateViewSymbol, a
// function of type CreateView, which the program resolves after loading it. Both sides are built
// from the same tree with the same compiler and Qt, and the version number below changes with
// every change of this header.
#pragma once

#include "toolkit/web_content.h"

#include <QString>

#include <functional>

class QWidget;

namespace platform {

inline constexpr int kWebPreviewModuleVersion = 1;
inline constexpr const char* kCreateViewSymbol = "bildkranz_create_web_preview_view";
inline constexpr const char* kWebPreviewModuleName = "libbildkranz_web_preview.so";
// The host of every address the view shows.
inline constexpr const char* kWebPreviewScheme = "bildkranz";
inline constexpr const char* kWebPreviewHost = "gallery";

class WebPreviewView {
public:
    virtual ~WebPreviewView() = default;
    virtual QWidget* Widget() = 0;
    virtual void ShowPage(const QString& path) = 0;
    virtual void Reload() = 0;
    virtual void SetZoom(double factor) = 0;
    virtual QString ShownPath() const = 0;
    virtual int LoadsFinished() const = 0;
};

// Returns nullptr for another version; the view is a child of parent, and destroying it (before
// the parent) waits for the content calls under way.
using CreateView = WebPreviewView* (*)(int version, QWidget* parent, WebContentSource source);

}  // namespace platform

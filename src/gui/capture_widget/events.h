#pragma once
// The names of the window's eighteen events, as registered by the Model and raised by its
// variables and controls. Handlers are looked up by these names at run time.

#include <QLatin1String>

#include <array>

namespace vorn::gui::events {

inline constexpr QLatin1String kOnLinkTypeChanged{"/onLinkTypeChanged"};
inline constexpr QLatin1String kOnUsbDeviceChanged{"/onUsbDeviceChanged"};
inline constexpr QLatin1String kOnUsbRefreshClicked{"/onUsbRefreshClicked"};
inline constexpr QLatin1String kOnTcpIPChanged{"/onTcpIPChanged"};
inline constexpr QLatin1String kOnTcpPortChanged{"/onTcpPortChanged"};
inline constexpr QLatin1String kOnTcpSearchClicked{"/onTcpSearchClicked"};
inline constexpr QLatin1String kOnTcpIPInputValidate{"/onTcpIPInputValidate"};
inline constexpr QLatin1String kOnTcpPortInputValidate{"/onTcpPortInputValidate"};
inline constexpr QLatin1String kOnShowInfoChanged{"/onShowInfoChanged"};
inline constexpr QLatin1String kOnInvertStateChanged{"/onInvertStateChanged"};
inline constexpr QLatin1String kOnCopytoClipBoardStateChanged{"/onCopytoClipBoardStateChanged"};
inline constexpr QLatin1String kOnCustomFileNameStateChanged{"/onCustomFileNameStateChanged"};
inline constexpr QLatin1String kOnPngStateChanged{"/onPngStateChanged"};
inline constexpr QLatin1String kOnFilenameChanged{"/onFilenameChanged"};
inline constexpr QLatin1String kOnFilenameInputValidate{"/onFilenameInputValidate"};
inline constexpr QLatin1String kOnInitBtnClicked{"/onInitBtnClicked"};
inline constexpr QLatin1String kOnCaptureBtnClicked{"/onCaptureBtnClicked"};
inline constexpr QLatin1String kOnViewBtnClicked{"/onViewBtnClicked"};

// Every one of them, in the order the Model registers them.
inline constexpr std::array kAll = {
    kOnLinkTypeChanged,
    kOnUsbDeviceChanged,
    kOnUsbRefreshClicked,
    kOnTcpIPChanged,
    kOnTcpPortChanged,
    kOnTcpSearchClicked,
    kOnTcpIPInputValidate,
    kOnTcpPortInputValidate,
    kOnShowInfoChanged,
    kOnInvertStateChanged,
    kOnCopytoClipBoardStateChanged,
    kOnCustomFileNameStateChanged,
    kOnPngStateChanged,
    kOnFilenameChanged,
    kOnFilenameInputValidate,
    kOnInitBtnClicked,
    kOnCaptureBtnClicked,
    kOnViewBtnClicked,
};

} // namespace vorn::gui::events

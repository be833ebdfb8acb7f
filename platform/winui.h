// The Win32 user interface as the module and the host use it. On Windows it
// is user32 itself; elsewhere a small stand-in library (winui) with the same
// names, values and meanings, which builds the module's dialogs from the same
// definitions as the resource script and hands an open dialog to a driver.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>

#if defined(__GNUC__)
#define WINUI_API __attribute__((visibility("default")))
#else
#define WINUI_API
#endif

struct HWND__;
struct HINSTANCE__;
typedef HWND__ *HWND;
typedef HINSTANCE__ *HINSTANCE;
typedef unsigned int UINT;
typedef int BOOL;
typedef int32_t LONG;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef intptr_t INT_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;

#define CALLBACK
#define WINAPI
#define APIENTRY

typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

#define TRUE 1
#define FALSE 0

#define LOWORD(l) ((WORD)(((ULONG_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((ULONG_PTR)(l)) >> 16) & 0xffff))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((WORD)(l)) | ((DWORD)((WORD)(h))) << 16))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

#define WM_DESTROY 0x0002
#define WM_KEYDOWN 0x0100
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111

#define BN_CLICKED 0
#define BM_CLICK 0x00F5

#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_SETCURSEL 0x014E
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define IDOK 1
#define IDCANCEL 2

#define MB_OK 0x00000000L
#define MB_ICONINFORMATION 0x00000040L

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// A dialog's slot for its procedure's own data.
#define DWLP_USER 8

#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B

#ifdef __cplusplus
extern "C" {
#endif

WINUI_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
WINUI_API INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR dialog_template, HWND parent,
                                  DLGPROC dialog_proc, LPARAM init_param);
WINUI_API BOOL EndDialog(HWND dialog, INT_PTR result);
WINUI_API HWND GetDlgItem(HWND dialog, int id);
WINUI_API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int max_count);
WINUI_API BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
WINUI_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WINUI_API BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WINUI_API int GetWindowTextA(HWND window, LPSTR text, int max_count);
WINUI_API HWND GetDesktopWindow(void);
WINUI_API BOOL GetWindowRect(HWND window, RECT *rect);
WINUI_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
WINUI_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
WINUI_API LONG_PTR GetWindowLongPtrA(HWND window, int index);

// Stand-in only: what takes the place of the user.
//
// The dialog driver is called once the modal loop of a dialog has started,
// with the open dialog; it acts through the functions above. Messages it
// posts are handled after it returns. A dialog that is still open then ends
// with -1. Without a driver, DialogBoxParamA fails with -1 at once, as it
// does on a system without a display. A null driver uninstalls.
typedef void (*StandinDialogDriver)(HWND dialog, void *context);
WINUI_API void standin_set_dialog_driver(StandinDialogDriver driver, void *context);

// The message box driver answers MessageBoxA in place of the user; without
// one, MessageBoxA answers 0, as when the box cannot be shown.
typedef int (*StandinMessageBoxDriver)(HWND owner, LPCSTR text, LPCSTR caption, UINT type,
                                       void *context);
WINUI_API void standin_set_message_box_driver(StandinMessageBoxDriver driver, void *context);

// The desktop rectangle that GetWindowRect answers for GetDesktopWindow();
// 1024 x 768 at (0, 0) unless set. A null rectangle makes that query fail.
WINUI_API void standin_set_desktop(const RECT *rect);

#ifdef __cplusplus
}
#endif

#endif

// The message catalogue (LogMessages.h): the texts of the log's messages in English,
// Simplified and Traditional Chinese, byte for byte.
#include "platform/LogMessages.h"

#include <cstring>

namespace zelvane {

namespace {

// One row of the catalogue: a message number with its three texts. LogMessagePattern takes the
// first row whose number matches, so a number listed twice would never reach its second row.
struct Pattern {
  // The number that LogMessagePattern matches against the one it is asked for.
  LogMessage message;
  // The English text, UTF-8. It is also the fallback for a null key and for any key other than the
  // two Chinese ones.
  const char* enUs;
  // The text returned for the key "zh_cn".
  const char* zhCn;
  // The text returned for the key "zh_tw".
  const char* zhTw;
};

// UTF-8 texts.
const Pattern kPatterns[] = {
    {LogMessage::kStarted, "Zelvane Setup %1 started", "Zelvane 安装程序 %1 已启动",
     "Zelvane 安裝程式 %1 已啟動"},
    {LogMessage::kCommandLine, "Command line: %1", "命令行：%1", "命令列：%1"},
    {LogMessage::kModeAndSwitches, "Mode: %1; switches: %2", "模式：%1；开关：%2",
     "模式：%1；參數：%2"},
    {LogMessage::kSystem, "System: Windows %1 (%2), %3; system language 0x%4, ANSI code page %5",
     "系统：Windows %1（%2），%3；系统语言 0x%4，ANSI 代码页 %5",
     "系統：Windows %1（%2），%3；系統語言 0x%4，ANSI 字碼頁 %5"},
    {LogMessage::kWorkstation, "workstation", "工作站", "工作站"},
    {LogMessage::kServer, "server", "服务器", "伺服器"},
    {LogMessage::kSystem64, "64-bit", "64 位", "64 位元"},
    {LogMessage::kSystem32, "32-bit", "32 位", "32 位元"},
    {LogMessage::kProduct, "Product: %1 %2, product code %3, publisher %4",
     "产品：%1 %2，产品代码 %3，发布者 %4", "產品：%1 %2，產品代碼 %3，發行者 %4"},
    {LogMessage::kExtractionFolder, "Extraction folder: %1", "解压文件夹：%1",
     "解壓縮資料夾：%1"},
    {LogMessage::kLoadFailed, "The package or its setup script could not be loaded",
     "无法加载安装包或其安装脚本", "無法載入安裝套件或其安裝指令碼"},
    {LogMessage::kAnotherInstance, "Another setup of this product is running; this one ends",
     "此产品的另一个安装程序正在运行；本程序结束", "此產品的另一個安裝程式正在執行；本程式結束"},
    {LogMessage::kNotInstalled, "Installed version: none", "已安装版本：无", "已安裝版本：無"},
    {LogMessage::kInstalledVersion, "Installed version: %1 (%2)", "已安装版本：%1（%2）",
     "已安裝版本：%1（%2）"},
    {LogMessage::kInstalledSame, "the same as the package's", "与安装包相同", "與安裝套件相同"},
    {LogMessage::kInstalledOlder, "older than the package's", "比安装包旧", "比安裝套件舊"},
    {LogMessage::kInstalledNewer, "newer than the package's", "比安装包新", "比安裝套件新"},
    {LogMessage::kInstalledUnreadable, "Installed version: could not be read, %1 (%2)",
     "已安装版本：无法读取，%1（%2）", "已安裝版本：無法讀取，%1（%2）"},
    {LogMessage::kNewerGoOn, "A newer version is installed; the answer was to go on",
     "已安装更新的版本；回答为继续", "已安裝較新的版本；回答為繼續"},
    {LogMessage::kNewerDeclined, "A newer version is installed; the answer was not to go on",
     "已安装更新的版本；回答为不继续", "已安裝較新的版本；回答為不繼續"},
    {LogMessage::kNoAdministrator, "Administrator rights are missing; nothing was run",
     "缺少管理员权限；未执行任何操作", "缺少系統管理員權限；未執行任何動作"},
    {LogMessage::kListStarted, "Action list \"%1\", actions: %2", "操作列表“%1”：%2 个操作",
     "動作清單「%1」：%2 個動作"},
    {LogMessage::kListMissing, "Action list \"%1\" not found", "未找到操作列表“%1”",
     "找不到動作清單「%1」"},
    {LogMessage::kActionStarted, "Action %1/%2 %3 started: %4", "操作 %1/%2 %3 开始：%4",
     "動作 %1/%2 %3 開始：%4"},
    {LogMessage::kActionResult, "Action %1/%2 %3 result %4 (%5): %6",
     "操作 %1/%2 %3 结果 %4（%5）：%6", "動作 %1/%2 %3 結果 %4（%5）：%6"},
    {LogMessage::kContinued, "continued", "继续", "繼續"},
    {LogMessage::kRetried, "retried", "重试", "重試"},
    {LogMessage::kStopped, "stopped", "停止", "停止"},
    {LogMessage::kCancelledByUser, "cancelled by the user", "用户已取消", "使用者已取消"},
    {LogMessage::kUnknownAction, "Action %1/%2: no action type is named %3: stopped",
     "操作 %1/%2：没有名为 %3 的操作类型：停止", "動作 %1/%2：沒有名為 %3 的動作類型：停止"},
    {LogMessage::kDescribeFailed, "Action %1/%2 %3 has no description, %4 (%5): stopped",
     "操作 %1/%2 %3 没有描述，%4（%5）：停止", "動作 %1/%2 %3 沒有描述，%4（%5）：停止"},
    {LogMessage::kCancelledBefore, "Cancelled by the user: the run stops before action %1/%2",
     "用户已取消：在操作 %1/%2 之前停止", "使用者已取消：在動作 %1/%2 之前停止"},
    {LogMessage::kListEnded, "Action list \"%1\" ended: %2 (%3)", "操作列表“%1”结束：%2（%3）",
     "動作清單「%1」結束：%2（%3）"},
    {LogMessage::kRestartMove, "Registered for the next restart: %1 -> %2",
     "已登记在下次重启时执行：%1 -> %2", "已登記在下次重新啟動時執行：%1 -> %2"},
    {LogMessage::kRestartDelete, "Registered for deletion at the next restart: %1",
     "已登记在下次重启时删除：%1", "已登記在下次重新啟動時刪除：%1"},
    {LogMessage::kFinishStarted, "Finish list \"%1\", actions: %2", "完成列表“%1”：%2 个操作",
     "完成清單「%1」：%2 個動作"},
    {LogMessage::kFinishAction, "Finish action %1/%2 %3 result %4 (%5)",
     "完成操作 %1/%2 %3 结果 %4（%5）", "完成動作 %1/%2 %3 結果 %4（%5）"},
    {LogMessage::kFinishSkipped, "Finish action %1/%2: no action type is named %3: skipped",
     "完成操作 %1/%2：没有名为 %3 的操作类型：跳过", "完成動作 %1/%2：沒有名為 %3 的動作類型：略過"},
    {LogMessage::kFinishMissing, "Finish list \"%1\" not found", "未找到完成列表“%1”",
     "找不到完成清單「%1」"},
    {LogMessage::kCleanup, "Cleanup: extraction folder %1 removed", "清理：已删除解压文件夹 %1",
     "清理：已刪除解壓縮資料夾 %1"},
    {LogMessage::kSelfDeletion, "Cleanup: this uninstaller is deleted once its process has ended",
     "清理：本卸载程序将在其进程结束后删除", "清理：本解除安裝程式將在其處理程序結束後刪除"},
    {LogMessage::kRelaunched, "Uninstall relaunch: %1 started with %2",
     "卸载重新启动：已使用 %2 启动 %1", "解除安裝重新啟動：已使用 %2 啟動 %1"},
    {LogMessage::kRelaunchFailed, "Uninstall relaunch failed", "卸载重新启动失败",
     "解除安裝重新啟動失敗"},
    {LogMessage::kExitCode, "Exit code %1", "退出代码 %1", "結束代碼 %1"},
    {LogMessage::kModeInstall, "install", "安装", "安裝"},
    {LogMessage::kModeRepair, "repair", "修复", "修復"},
    {LogMessage::kModeUpgrade, "upgrade", "升级", "升級"},
    {LogMessage::kModeUninstallRelaunch, "uninstall relaunch", "卸载重新启动", "解除安裝重新啟動"},
    {LogMessage::kModeUninstall, "uninstall", "卸载", "解除安裝"},
    {LogMessage::kNoSwitches, "none", "无", "無"},
    {LogMessage::kCleanupKept,
     "Cleanup: extraction folder %1 not removed completely; the rest goes at the next restart",
     "清理：解压文件夹 %1 未完全删除；其余部分在下次重启时删除",
     "清理：解壓縮資料夾 %1 未完全刪除；其餘部分在下次重新啟動時刪除"},
    {LogMessage::kBeforeAction, "Action %1/%2 %3: stopped before it ran",
     "操作 %1/%2 %3：在执行前停止", "動作 %1/%2 %3：在執行前停止"},
    {LogMessage::kSilentNotAsked, "Silent run: no question about the installed version",
     "静默运行：不询问已安装的版本", "無訊息執行：不詢問已安裝的版本"},
    {LogMessage::kPackageDamaged, "Damaged in the package (its checksum does not match): %1",
     "安装包中的文件已损坏（校验和不符）：%1", "安裝套件中的檔案已損毀（總和檢查碼不符）：%1"},
    {LogMessage::kOwnFileNotPinned,
     "The file at %1 could not be held as the one that was started: nothing is read from it",
     "无法将 %1 处的文件确认为已启动的文件：不从中读取任何内容",
     "無法將 %1 的檔案確認為已啟動的檔案：不從中讀取任何內容"},
    {LogMessage::kFinishNotRun, "Finish list \"%1\" not run: the action list did not succeed",
     "未运行完成列表“%1”：操作列表未成功", "未執行完成清單「%1」：動作清單未成功"},
    {LogMessage::kUndoStarted, "Undoing the changes of this run: %1 entries in the journal",
     "正在撤销本次运行所做的更改：日志中有 %1 项", "正在復原本次執行所做的變更：日誌中有 %1 項"},
    {LogMessage::kUndoStep, "Undo %1/%2 %3: %4 (%5)", "撤销 %1/%2 %3：%4（%5）",
     "復原 %1/%2 %3：%4（%5）"},
    {LogMessage::kUndoEnded, "Undo ended: %1 steps failed", "撤销结束：%1 个步骤失败",
     "復原結束：%1 個步驟失敗"},
    {LogMessage::kUndoNotPossible, "Cannot be undone: %1", "无法撤销：%1", "無法復原：%1"},
    {LogMessage::kUnfinishedRunFound,
     "An earlier run of this product did not end: undoing it first (journal %1)",
     "此产品先前的运行未结束：先撤销它（日志 %1）", "此產品先前的執行未結束：先復原它（日誌 %1）"},
    {LogMessage::kJournalFailed, "The undo journal %1 could not be kept: %2 (%3)",
     "无法保存撤销日志 %1：%2（%3）", "無法保存復原日誌 %1：%2（%3）"},
    {LogMessage::kRollbackOff, "Rollback is off: a run that fails keeps what it changed",
     "回滚已关闭：失败的运行保留其所做的更改", "回復已關閉：失敗的執行保留其所做的變更"},
};

}  // namespace

// Searches the table from the top, so the cost grows with the number of rows. The first row whose
// number equals message decides the result. Only then is the language chosen, by an exact,
// case-sensitive comparison of languageKey. For example, kExitCode with "zh_tw" gives that row's
// zhTw text, while the same message with "ZH_TW" or null gives its enUs text.
const char* LogMessagePattern(LogMessage message, const char* languageKey) {
  for (const Pattern& pattern : kPatterns) {
    if (pattern.message != message) continue;
    // The null test comes before strcmp, because strcmp on a null pointer is undefined. A null key
    // therefore falls through to English.
    if (languageKey && std::strcmp(languageKey, "zh_cn") == 0) return pattern.zhCn;
    if (languageKey && std::strcmp(languageKey, "zh_tw") == 0) return pattern.zhTw;
    // Any key that matched neither Chinese comparison ends here, including an empty key.
    return pattern.enUs;
  }
  // Reached only when no row carries the number, such as a value cast from an integer outside the
  // table. The empty literal keeps the result non-null, so callers can format it without checking.
  return "";
}

}  // namespace zelvane

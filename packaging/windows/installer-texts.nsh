; The setup's and uninstaller's own texts in each language they speak; MUI's
; language files bring the pages' and buttons' texts. Kept in UTF-8 and
; included as such by installer.nsi. The menu names are those of the desktop
; program's catalogs (po/), the button names those of Windows' message boxes
; and of MUI's pages in that language.

LangString TEXT_LICENSE_BOTTOM ${LANG_ENGLISH} "${PRODUCT} is free software under this licence. Press Next to continue."
LangString TEXT_LISTER_RUNNING ${LANG_ENGLISH} "${PRODUCT} is running. Close it (File > Exit), then press Retry."
LangString TEXT_FIND_RUNNING ${LANG_ENGLISH} "tarvo-find is running (in a command window, a script or a scheduled task, perhaps of another user). Let it end, then press Retry."
LangString TEXT_MSI_INSTALLED ${LANG_ENGLISH} "${PRODUCT} is installed from its Windows Installer package (MSI). Remove that first (Settings > Apps), or keep updating it with the MSI."
LangString TEXT_FOLDER_TAKEN ${LANG_ENGLISH} "The folder $INSTDIR already holds other files. Choose a new or an empty folder: the setup lets only administrators change it."
LangString TEXT_FOLDER_UNSAFE ${LANG_ENGLISH} "The rights of the folder $INSTDIR could not be set so that only administrators may change it (icacls: $0 $1). Nothing was installed."
LangString TEXT_FILE_IN_USE ${LANG_ENGLISH} "A program file of ${PRODUCT} in $INSTDIR is in use and was not removed. Close it and uninstall again."

LangString TEXT_LICENSE_BOTTOM ${LANG_GERMAN} "${PRODUCT} ist freie Software unter dieser Lizenz. Klicken Sie auf Weiter, um fortzufahren."
LangString TEXT_LISTER_RUNNING ${LANG_GERMAN} "${PRODUCT} wird ausgeführt. Beenden Sie es (Datei > Beenden) und klicken Sie dann auf Wiederholen."
LangString TEXT_FIND_RUNNING ${LANG_GERMAN} "tarvo-find wird ausgeführt (in einem Eingabeaufforderungsfenster, einem Skript oder einer geplanten Aufgabe, vielleicht eines anderen Benutzers). Warten Sie, bis es beendet ist, und klicken Sie dann auf Wiederholen."
LangString TEXT_MSI_INSTALLED ${LANG_GERMAN} "${PRODUCT} ist aus seinem Windows Installer-Paket (MSI) installiert. Entfernen Sie es zuerst (Einstellungen > Apps), oder aktualisieren Sie es weiterhin mit dem MSI."
LangString TEXT_FOLDER_TAKEN ${LANG_GERMAN} "Der Ordner $INSTDIR enthält bereits andere Dateien. Wählen Sie einen neuen oder leeren Ordner: Das Setup lässt nur Administratoren ihn ändern."
LangString TEXT_FOLDER_UNSAFE ${LANG_GERMAN} "Die Rechte des Ordners $INSTDIR konnten nicht so gesetzt werden, dass nur Administratoren ihn ändern dürfen (icacls: $0 $1). Es wurde nichts installiert."
LangString TEXT_FILE_IN_USE ${LANG_GERMAN} "Eine Programmdatei von ${PRODUCT} in $INSTDIR wird verwendet und wurde nicht entfernt. Schließen Sie sie und deinstallieren Sie erneut."

LangString TEXT_LICENSE_BOTTOM ${LANG_SPANISH} "${PRODUCT} es software libre bajo esta licencia. Pulse Siguiente para continuar."
LangString TEXT_LISTER_RUNNING ${LANG_SPANISH} "${PRODUCT} se está ejecutando. Ciérrelo (Archivo > Salir) y pulse Reintentar."
LangString TEXT_FIND_RUNNING ${LANG_SPANISH} "tarvo-find se está ejecutando (en una ventana de comandos, un script o una tarea programada, quizá de otro usuario). Espere a que termine y pulse Reintentar."
LangString TEXT_MSI_INSTALLED ${LANG_SPANISH} "${PRODUCT} está instalado desde su paquete de Windows Installer (MSI). Quítelo primero (Configuración > Aplicaciones) o siga actualizándolo con el MSI."
LangString TEXT_FOLDER_TAKEN ${LANG_SPANISH} "La carpeta $INSTDIR ya contiene otros archivos. Elija una carpeta nueva o vacía: la instalación solo deja que los administradores la modifiquen."
LangString TEXT_FOLDER_UNSAFE ${LANG_SPANISH} "No se pudieron establecer los permisos de la carpeta $INSTDIR para que solo los administradores puedan modificarla (icacls: $0 $1). No se instaló nada."
LangString TEXT_FILE_IN_USE ${LANG_SPANISH} "Un archivo de programa de ${PRODUCT} en $INSTDIR está en uso y no se ha quitado. Ciérrelo y vuelva a desinstalar."

LangString TEXT_LICENSE_BOTTOM ${LANG_FRENCH} "${PRODUCT} est un logiciel libre sous cette licence. Cliquez sur Suivant pour continuer."
LangString TEXT_LISTER_RUNNING ${LANG_FRENCH} "${PRODUCT} est en cours d'exécution. Fermez-le (Fichier > Quitter), puis cliquez sur Recommencer."
LangString TEXT_FIND_RUNNING ${LANG_FRENCH} "tarvo-find est en cours d'exécution (dans une fenêtre de commandes, un script ou une tâche planifiée, peut-être d'un autre utilisateur). Attendez qu'il se termine, puis cliquez sur Recommencer."
LangString TEXT_MSI_INSTALLED ${LANG_FRENCH} "${PRODUCT} est installé depuis son package Windows Installer (MSI). Supprimez-le d'abord (Paramètres > Applications), ou continuez à le mettre à jour avec le MSI."
LangString TEXT_FOLDER_TAKEN ${LANG_FRENCH} "Le dossier $INSTDIR contient déjà d'autres fichiers. Choisissez un dossier nouveau ou vide : l'installation ne permet qu'aux administrateurs de le modifier."
LangString TEXT_FOLDER_UNSAFE ${LANG_FRENCH} "Les droits du dossier $INSTDIR n'ont pas pu être définis de sorte que seuls les administrateurs puissent le modifier (icacls : $0 $1). Rien n'a été installé."
LangString TEXT_FILE_IN_USE ${LANG_FRENCH} "Un fichier programme de ${PRODUCT} dans $INSTDIR est en cours d'utilisation et n'a pas été supprimé. Fermez-le et désinstallez de nouveau."

LangString TEXT_LICENSE_BOTTOM ${LANG_JAPANESE} "${PRODUCT} はこのライセンスの下のフリー ソフトウェアです。続行するには [次へ] を押してください。"
LangString TEXT_LISTER_RUNNING ${LANG_JAPANESE} "${PRODUCT} が実行中です。[ファイル] > [終了] で閉じてから、[再試行] を押してください。"
LangString TEXT_FIND_RUNNING ${LANG_JAPANESE} "tarvo-find が実行中です (コマンド ウィンドウ、スクリプト、またはスケジュールされたタスクで。別のユーザーのものかもしれません)。終了するのを待ってから、[再試行] を押してください。"
LangString TEXT_MSI_INSTALLED ${LANG_JAPANESE} "${PRODUCT} は Windows インストーラー パッケージ (MSI) からインストールされています。先にそれを削除する ([設定] > [アプリ]) か、引き続き MSI で更新してください。"
LangString TEXT_FOLDER_TAKEN ${LANG_JAPANESE} "フォルダー $INSTDIR には既に他のファイルがあります。新しいフォルダーか空のフォルダーを選んでください。セットアップは、管理者だけがそのフォルダーを変更できるようにします。"
LangString TEXT_FOLDER_UNSAFE ${LANG_JAPANESE} "管理者だけが変更できるようにフォルダー $INSTDIR のアクセス許可を設定できませんでした (icacls: $0 $1)。何もインストールされていません。"
LangString TEXT_FILE_IN_USE ${LANG_JAPANESE} "$INSTDIR にある ${PRODUCT} のプログラム ファイルが使用中のため、削除されませんでした。それを閉じてから、もう一度アンインストールしてください。"

LangString TEXT_LICENSE_BOTTOM ${LANG_SIMPCHINESE} "${PRODUCT} 是采用此许可证的自由软件。按“下一步”继续。"
LangString TEXT_LISTER_RUNNING ${LANG_SIMPCHINESE} "${PRODUCT} 正在运行。请将其关闭（文件 > 退出），然后按“重试”。"
LangString TEXT_FIND_RUNNING ${LANG_SIMPCHINESE} "tarvo-find 正在运行（在命令窗口、脚本或计划任务中，可能属于其他用户）。请等待其结束，然后按“重试”。"
LangString TEXT_MSI_INSTALLED ${LANG_SIMPCHINESE} "${PRODUCT} 是通过其 Windows Installer 程序包 (MSI) 安装的。请先将其删除（设置 > 应用），或继续使用 MSI 更新它。"
LangString TEXT_FOLDER_TAKEN ${LANG_SIMPCHINESE} "文件夹 $INSTDIR 中已有其他文件。请选择一个新的或空的文件夹：安装程序只允许管理员更改它。"
LangString TEXT_FOLDER_UNSAFE ${LANG_SIMPCHINESE} "无法设置文件夹 $INSTDIR 的权限，使其只有管理员可以更改（icacls: $0 $1）。未安装任何内容。"
LangString TEXT_FILE_IN_USE ${LANG_SIMPCHINESE} "$INSTDIR 中 ${PRODUCT} 的一个程序文件正在使用，未被删除。请将其关闭，然后再次卸载。"

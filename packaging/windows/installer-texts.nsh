; The setup's and uninstaller's own texts in each language they speak; MUI's
; language files bring the pages' and buttons' texts. Kept in UTF-8 and
; included as such by installer.nsi. The menu names are those of the desktop
; program's catalogs (po/), the button names those of Windows' message boxes
; and of MUI's pages in that language.

LangString TEXT_LICENSE_BOTTOM ${LANG_ENGLISH} "${PRODUCT} is free software under this licence. Press Next to continue."
LangString TEXT_LISTER_RUNNING ${LANG_ENGLISH} "${PRODUCT} is running. Close it (File > Exit), then press Retry."
LangString TEXT_FIND_RUNNING ${LANG_ENGLISH} "tarvo-find is running (in a command window, a script or a scheduled task, perhaps of another user). Let it end, then press Retry."
LangString TEXT_MSI_INSTALLED ${LANG_ENGLISH} "${PRODUCT} is installed from its Windows Installer package (MSI). Remove that first (Settings > Apps), or keep updating it with the MSI."
LangString TEXT_FOLDER_OUTSIDE ${LANG_ENGLISH} "${PRODUCT} can be installed only in a folder inside $PROGRAMFILES64, which only administrators may change; $R8 is not one. Nothing was installed. For a folder of your own, use the portable zip."
LangString TEXT_FOLDER_LINK ${LANG_ENGLISH} "${PRODUCT} cannot be installed in $R8: the folder $R9 on its path is a link (a junction or a symbolic link) to another place. Nothing was installed."
LangString TEXT_INSTALLED_ELSEWHERE ${LANG_ENGLISH} "${PRODUCT} is installed in $R8 and could not be removed from there. Remove it first (Settings > Apps), then install again."
LangString TEXT_FILE_IN_USE ${LANG_ENGLISH} "The file $R9 of ${PRODUCT} is in use by a program. Close that program, then press Retry."

LangString TEXT_LICENSE_BOTTOM ${LANG_GERMAN} "${PRODUCT} ist freie Software unter dieser Lizenz. Klicken Sie auf Weiter, um fortzufahren."
LangString TEXT_LISTER_RUNNING ${LANG_GERMAN} "${PRODUCT} wird ausgeführt. Beenden Sie es (Datei > Beenden) und klicken Sie dann auf Wiederholen."
LangString TEXT_FIND_RUNNING ${LANG_GERMAN} "tarvo-find wird ausgeführt (in einem Eingabeaufforderungsfenster, einem Skript oder einer geplanten Aufgabe, vielleicht eines anderen Benutzers). Warten Sie, bis es beendet ist, und klicken Sie dann auf Wiederholen."
LangString TEXT_MSI_INSTALLED ${LANG_GERMAN} "${PRODUCT} ist aus seinem Windows Installer-Paket (MSI) installiert. Entfernen Sie es zuerst (Einstellungen > Apps), oder aktualisieren Sie es weiterhin mit dem MSI."
LangString TEXT_FOLDER_OUTSIDE ${LANG_GERMAN} "${PRODUCT} kann nur in einem Ordner innerhalb von $PROGRAMFILES64 installiert werden, den nur Administratoren ändern dürfen; $R8 ist keiner. Es wurde nichts installiert. Für einen eigenen Ordner verwenden Sie das portable ZIP-Archiv."
LangString TEXT_FOLDER_LINK ${LANG_GERMAN} "${PRODUCT} kann nicht in $R8 installiert werden: Der Ordner $R9 auf seinem Pfad ist eine Verknüpfung (Abzweigungspunkt oder symbolische Verknüpfung) an einen anderen Ort. Es wurde nichts installiert."
LangString TEXT_INSTALLED_ELSEWHERE ${LANG_GERMAN} "${PRODUCT} ist in $R8 installiert und konnte dort nicht entfernt werden. Entfernen Sie es zuerst (Einstellungen > Apps), und installieren Sie dann erneut."
LangString TEXT_FILE_IN_USE ${LANG_GERMAN} "Die Datei $R9 von ${PRODUCT} wird von einem Programm verwendet. Schließen Sie dieses Programm, und klicken Sie dann auf Wiederholen."

LangString TEXT_LICENSE_BOTTOM ${LANG_SPANISH} "${PRODUCT} es software libre bajo esta licencia. Pulse Siguiente para continuar."
LangString TEXT_LISTER_RUNNING ${LANG_SPANISH} "${PRODUCT} se está ejecutando. Ciérrelo (Archivo > Salir) y pulse Reintentar."
LangString TEXT_FIND_RUNNING ${LANG_SPANISH} "tarvo-find se está ejecutando (en una ventana de comandos, un script o una tarea programada, quizá de otro usuario). Espere a que termine y pulse Reintentar."
LangString TEXT_MSI_INSTALLED ${LANG_SPANISH} "${PRODUCT} está instalado desde su paquete de Windows Installer (MSI). Quítelo primero (Configuración > Aplicaciones) o siga actualizándolo con el MSI."
LangString TEXT_FOLDER_OUTSIDE ${LANG_SPANISH} "${PRODUCT} solo se puede instalar en una carpeta dentro de $PROGRAMFILES64, que solo los administradores pueden modificar; $R8 no lo es. No se instaló nada. Para una carpeta propia, use el zip portable."
LangString TEXT_FOLDER_LINK ${LANG_SPANISH} "${PRODUCT} no se puede instalar en $R8: la carpeta $R9 de su ruta es un vínculo (unión o vínculo simbólico) a otro lugar. No se instaló nada."
LangString TEXT_INSTALLED_ELSEWHERE ${LANG_SPANISH} "${PRODUCT} está instalado en $R8 y no se pudo quitar de allí. Quítelo primero (Configuración > Aplicaciones) y vuelva a instalar."
LangString TEXT_FILE_IN_USE ${LANG_SPANISH} "Un programa está usando el archivo $R9 de ${PRODUCT}. Cierre ese programa y pulse Reintentar."

LangString TEXT_LICENSE_BOTTOM ${LANG_FRENCH} "${PRODUCT} est un logiciel libre sous cette licence. Cliquez sur Suivant pour continuer."
LangString TEXT_LISTER_RUNNING ${LANG_FRENCH} "${PRODUCT} est en cours d'exécution. Fermez-le (Fichier > Quitter), puis cliquez sur Recommencer."
LangString TEXT_FIND_RUNNING ${LANG_FRENCH} "tarvo-find est en cours d'exécution (dans une fenêtre de commandes, un script ou une tâche planifiée, peut-être d'un autre utilisateur). Attendez qu'il se termine, puis cliquez sur Recommencer."
LangString TEXT_MSI_INSTALLED ${LANG_FRENCH} "${PRODUCT} est installé depuis son package Windows Installer (MSI). Supprimez-le d'abord (Paramètres > Applications), ou continuez à le mettre à jour avec le MSI."
LangString TEXT_FOLDER_OUTSIDE ${LANG_FRENCH} "${PRODUCT} ne peut être installé que dans un dossier situé dans $PROGRAMFILES64, que seuls les administrateurs peuvent modifier ; $R8 n'en est pas un. Rien n'a été installé. Pour un dossier à vous, utilisez le zip portable."
LangString TEXT_FOLDER_LINK ${LANG_FRENCH} "${PRODUCT} ne peut pas être installé dans $R8 : le dossier $R9 de son chemin est un lien (jonction ou lien symbolique) vers un autre emplacement. Rien n'a été installé."
LangString TEXT_INSTALLED_ELSEWHERE ${LANG_FRENCH} "${PRODUCT} est installé dans $R8 et n'a pas pu y être supprimé. Supprimez-le d'abord (Paramètres > Applications), puis installez de nouveau."
LangString TEXT_FILE_IN_USE ${LANG_FRENCH} "Le fichier $R9 de ${PRODUCT} est utilisé par un programme. Fermez ce programme, puis cliquez sur Recommencer."

LangString TEXT_LICENSE_BOTTOM ${LANG_JAPANESE} "${PRODUCT} はこのライセンスの下のフリー ソフトウェアです。続行するには [次へ] を押してください。"
LangString TEXT_LISTER_RUNNING ${LANG_JAPANESE} "${PRODUCT} が実行中です。[ファイル] > [終了] で閉じてから、[再試行] を押してください。"
LangString TEXT_FIND_RUNNING ${LANG_JAPANESE} "tarvo-find が実行中です (コマンド ウィンドウ、スクリプト、またはスケジュールされたタスクで。別のユーザーのものかもしれません)。終了するのを待ってから、[再試行] を押してください。"
LangString TEXT_MSI_INSTALLED ${LANG_JAPANESE} "${PRODUCT} は Windows インストーラー パッケージ (MSI) からインストールされています。先にそれを削除する ([設定] > [アプリ]) か、引き続き MSI で更新してください。"
LangString TEXT_FOLDER_OUTSIDE ${LANG_JAPANESE} "${PRODUCT} は、管理者だけが変更できる $PROGRAMFILES64 内のフォルダーにのみインストールできます。$R8 はそのようなフォルダーではありません。何もインストールされていません。任意のフォルダーで使うには、ポータブル版の zip を使用してください。"
LangString TEXT_FOLDER_LINK ${LANG_JAPANESE} "${PRODUCT} を $R8 にインストールできません。パス上のフォルダー $R9 が別の場所へのリンク (ジャンクションまたはシンボリック リンク) です。何もインストールされていません。"
LangString TEXT_INSTALLED_ELSEWHERE ${LANG_JAPANESE} "${PRODUCT} は $R8 にインストールされていて、そこから削除できませんでした。先にそれを削除してから ([設定] > [アプリ])、もう一度インストールしてください。"
LangString TEXT_FILE_IN_USE ${LANG_JAPANESE} "${PRODUCT} のファイル $R9 がプログラムで使用中です。そのプログラムを閉じてから、[再試行] を押してください。"

LangString TEXT_LICENSE_BOTTOM ${LANG_SIMPCHINESE} "${PRODUCT} 是采用此许可证的自由软件。按“下一步”继续。"
LangString TEXT_LISTER_RUNNING ${LANG_SIMPCHINESE} "${PRODUCT} 正在运行。请将其关闭（文件 > 退出），然后按“重试”。"
LangString TEXT_FIND_RUNNING ${LANG_SIMPCHINESE} "tarvo-find 正在运行（在命令窗口、脚本或计划任务中，可能属于其他用户）。请等待其结束，然后按“重试”。"
LangString TEXT_MSI_INSTALLED ${LANG_SIMPCHINESE} "${PRODUCT} 是通过其 Windows Installer 程序包 (MSI) 安装的。请先将其删除（设置 > 应用），或继续使用 MSI 更新它。"
LangString TEXT_FOLDER_OUTSIDE ${LANG_SIMPCHINESE} "${PRODUCT} 只能安装在 $PROGRAMFILES64 内只有管理员可以更改的文件夹中；$R8 不是这样的文件夹。未安装任何内容。若要使用自己的文件夹，请使用便携版 zip。"
LangString TEXT_FOLDER_LINK ${LANG_SIMPCHINESE} "无法将 ${PRODUCT} 安装到 $R8：其路径上的文件夹 $R9 是指向其他位置的链接（联接或符号链接）。未安装任何内容。"
LangString TEXT_INSTALLED_ELSEWHERE ${LANG_SIMPCHINESE} "${PRODUCT} 已安装在 $R8 中，且无法从那里删除。请先将其删除（设置 > 应用），然后重新安装。"
LangString TEXT_FILE_IN_USE ${LANG_SIMPCHINESE} "${PRODUCT} 的文件 $R9 正被某个程序使用。请关闭该程序，然后按“重试”。"

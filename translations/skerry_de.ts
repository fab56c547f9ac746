<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>ErrorHandler</name>
    <message>
        <source>An unknown error occurred.</source>
        <translation>Ein unbekannter Fehler ist aufgetreten.</translation>
    </message>
</context>
<context>
    <name>TDialogPromptService</name>
    <message>
        <source>Trust always</source>
        <translation>Immer vertrauen</translation>
    </message>
    <message>
        <source>Trust once</source>
        <translation>Einmal vertrauen</translation>
    </message>
    <message>
        <source>Do not trust</source>
        <translation>Nicht vertrauen</translation>
    </message>
</context>
<context>
    <name>TFtpQueueModel</name>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>Richtung</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Queued</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>Übersprungen</translation>
    </message>
    <message>
        <source>Skipped: %1</source>
        <translation>Übersprungen: %1</translation>
    </message>
    <message>
        <source>Queue empty</source>
        <translation>Warteschlange leer</translation>
    </message>
    <message>
        <source>%1 of %2 files, %3 of %4</source>
        <translation>%1 von %2 Dateien, %3 von %4</translation>
    </message>
    <message>
        <source>, %1/s</source>
        <translation>, %1/s</translation>
    </message>
    <message>
        <source>, %1 failed</source>
        <translation>, %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>%1 of 1 file, %2 of %3</source>
        <translation>%1 von 1 Datei, %2 von %3</translation>
    </message>
    <message>
        <source>running: %1</source>
        <translation>laufend: %1</translation>
    </message>
    <message>
        <source>queued: %1</source>
        <translation>wartend: %1</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>stopped: %1</source>
        <translation>angehalten: %1</translation>
    </message>
    <message>
        <source>skipped: %1</source>
        <translation>übersprungen: %1</translation>
    </message>
    <message>
        <source>All finished</source>
        <translation>Alle beendet</translation>
    </message>
</context>
<context>
    <name>TFtpQueuePanel</name>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>Stop &amp;all</source>
        <translation>A&amp;lle anhalten</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Clear finished</source>
        <translation>&amp;Fertige entfernen</translation>
    </message>
    <message>
        <source>Stops the selected transfers</source>
        <translation>Hält die ausgewählten Übertragungen an</translation>
    </message>
    <message>
        <source>Stops every queued and running transfer</source>
        <translation>Hält alle wartenden und laufenden Übertragungen an</translation>
    </message>
    <message>
        <source>Queues the selected failed or stopped transfers again</source>
        <translation>Stellt die ausgewählten fehlgeschlagenen oder angehaltenen Übertragungen wieder in die Warteschlange</translation>
    </message>
    <message>
        <source>Removes the finished transfers from the list</source>
        <translation>Entfernt die fertigen Übertragungen aus der Liste</translation>
    </message>
</context>
<context>
    <name>TFtpTargetExistsPrompt</name>
    <message>
        <source>size unknown</source>
        <translation>Größe unbekannt</translation>
    </message>
    <message>
        <source>date unknown</source>
        <translation>Datum unbekannt</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>Local file exists</source>
        <translation>Lokale Datei existiert</translation>
    </message>
    <message>
        <source>Remote file exists</source>
        <translation>Entfernte Datei existiert</translation>
    </message>
    <message>
        <source>%1 exists already.

Existing file: %2
New file: %3 (%4)

What should happen to it?</source>
        <translation>%1 existiert bereits.

Vorhandene Datei: %2
Neue Datei: %3 (%4)

Was soll mit ihr geschehen?</translation>
    </message>
    <message>
        <source>&amp;Overwrite</source>
        <translation>&amp;Überschreiben</translation>
    </message>
    <message>
        <source>Overwrite if &amp;newer</source>
        <translation>Überschreiben, wenn &amp;neuer</translation>
    </message>
    <message>
        <source>R&amp;esume</source>
        <translation>&amp;Fortsetzen</translation>
    </message>
    <message>
        <source>Rename (&amp;keep both)</source>
        <translation>Umbenennen (&amp;beide behalten)</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>Übers&amp;pringen</translation>
    </message>
    <message>
        <source>Do this for &amp;all files of the queue</source>
        <translation>Für &amp;alle Dateien der Warteschlange so verfahren</translation>
    </message>
</context>
<context>
    <name>TIniFile</name>
    <message>
        <source>Unable to write to %s</source>
        <translation>In %s kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>The value for %s holds a line break; nothing was written</source>
        <translation>Der Wert für %s enthält einen Zeilenumbruch; nichts wurde geschrieben</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Exit application.</source>
        <translation>Programm beenden.</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>&amp;Load settings...</source>
        <translation>Einstellungen &amp;laden...</translation>
    </message>
    <message>
        <source>&amp;Save settings...</source>
        <translation>Einstellungen &amp;speichern...</translation>
    </message>
    <message>
        <source>Allow &amp;file commands</source>
        <translation>&amp;Dateibefehle erlauben</translation>
    </message>
    <message>
        <source>Allow downloading, uploading, deleting, renaming and new folders (from the next start)</source>
        <translation>Herunterladen, Hochladen, Löschen, Umbenennen und neue Ordner erlauben (ab dem nächsten Start)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>F&amp;TP</source>
        <translation>F&amp;TP</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>&amp;Sprache</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Befehle</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Initial directory</source>
        <translation>Startverzeichnis</translation>
    </message>
    <message>
        <source>FTP Server Name</source>
        <translation>Name des FTP-Servers</translation>
    </message>
    <message>
        <source>Your login (username)</source>
        <translation>Ihr Benutzername (Login)</translation>
    </message>
    <message>
        <source>Initial remote directory</source>
        <translation>Startverzeichnis auf dem Server</translation>
    </message>
    <message>
        <source>Remember password</source>
        <translation>Passwort merken</translation>
    </message>
    <message>
        <source>Passive Mode</source>
        <translation>Passiver Modus</translation>
    </message>
    <message>
        <source>The texts in %1 cannot be loaded; the window stays in English.</source>
        <translation>Die Texte auf %1 können nicht geladen werden; das Fenster bleibt englisch.</translation>
    </message>
    <message>
        <source>INI files (*.ini)</source>
        <translation>INI-Dateien (*.ini)</translation>
    </message>
    <message>
        <source>Config folder %s not found. Create?</source>
        <translation>Konfigurationsordner %s nicht gefunden. Anlegen?</translation>
    </message>
    <message>
        <source>Unable to create the config folder %s</source>
        <translation>Der Konfigurationsordner %s kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>File commands are allowed from the next start.</source>
        <translation>Dateibefehle sind ab dem nächsten Start erlaubt.</translation>
    </message>
    <message>
        <source>File commands are switched off from the next start.</source>
        <translation>Dateibefehle sind ab dem nächsten Start ausgeschaltet.</translation>
    </message>
    <message>
        <source>Save connection settings</source>
        <translation>Verbindungseinstellungen speichern</translation>
    </message>
    <message>
        <source>Load the connection settings of %1</source>
        <translation>Die Verbindungseinstellungen aus %1 laden</translation>
    </message>
    <message>
        <source>The settings file %1 no longer exists. It was taken off the list of recent connections.</source>
        <translation>Die Einstellungsdatei %1 gibt es nicht mehr. Sie wurde aus der Liste der letzten Verbindungen entfernt.</translation>
    </message>
    <message>
        <source>Keep the password of this server and login in the desktop&apos;s secret service</source>
        <translation>Das Passwort für diesen Server und Benutzer im Passwortspeicher des Desktops aufbewahren</translation>
    </message>
    <message>
        <source>The password cannot be remembered: the desktop&apos;s secret service does not answer (%1)</source>
        <translation>Das Passwort kann nicht gemerkt werden: Der Passwortspeicher des Desktops antwortet nicht (%1)</translation>
    </message>
    <message>
        <source>Looking for the desktop&apos;s secret service</source>
        <translation>Suche nach dem Passwortspeicher des Desktops</translation>
    </message>
    <message>
        <source>A transfer is running. Stop it and quit?</source>
        <translation>Eine Übertragung läuft. Abbrechen und beenden?</translation>
    </message>
    <message>
        <source>Transfers are queued or running. Stop them and quit?</source>
        <translation>Übertragungen warten oder laufen. Anhalten und beenden?</translation>
    </message>
    <message>
        <source>Unfinished transfers of this server from the last run: %1. Continue them?</source>
        <translation>Unfertige Übertragungen dieses Servers vom letzten Lauf: %1. Fortsetzen?</translation>
    </message>
    <message>
        <source>FTP</source>
        <translation>FTP</translation>
    </message>
    <message>
        <source>FTP over TLS</source>
        <translation>FTP über TLS</translation>
    </message>
    <message>
        <source>SFTP</source>
        <translation>SFTP</translation>
    </message>
    <message>
        <source>The protocol: plain FTP, FTP protected by explicit TLS, or SFTP over SSH (the Server box also takes sftp://, ftpes:// and ftp:// addresses)</source>
        <translation>Das Protokoll: einfaches FTP, durch explizites TLS geschütztes FTP oder SFTP über SSH (das Feld „Server“ nimmt auch Adressen mit sftp://, ftpes:// und ftp://)</translation>
    </message>
    <message>
        <source>Cannot connect: the Server box holds no usable address. %1</source>
        <translation>Verbindung nicht möglich: Das Feld „Server“ enthält keine verwendbare Adresse. %1</translation>
    </message>
</context>
<context>
    <name>TServerAddress</name>
    <message>
        <source>&quot;%1&quot; is not a protocol Skerry speaks (ftp, ftpes, ftps, sftp).</source>
        <translation>„%1“ ist kein Protokoll, das Skerry spricht (ftp, ftpes, ftps, sftp).</translation>
    </message>
    <message>
        <source>The address names no valid host and port.</source>
        <translation>Die Adresse nennt keinen gültigen Host und Port.</translation>
    </message>
    <message>
        <source>The address holds a &quot;?&quot; or &quot;#&quot; part.</source>
        <translation>Die Adresse enthält einen Teil mit „?“ oder „#“.</translation>
    </message>
</context>
<context>
    <name>TTransferStatus</name>
    <message>
        <source>%1% at %2 KB/sec, %3 left</source>
        <translation>%1 % mit %2 KB/s, noch %3</translation>
    </message>
    <message>
        <source>file %1 of %2</source>
        <translation>Datei %1 von %2</translation>
    </message>
    <message>
        <source>1 file done</source>
        <translation>1 Datei fertig</translation>
    </message>
    <message>
        <source>%1 files done</source>
        <translation>%1 Dateien fertig</translation>
    </message>
</context>
<context>
    <name>fernview</name>
    <message>
        <source>visual FTP browser, made by the Skerry developers</source>
        <translation>visueller FTP-Browser, von den Skerry-Entwicklern</translation>
    </message>
    <message>
        <source>Using %0:s</source>
        <translation>Verwendet %0:s</translation>
    </message>
    <message>
        <source>FTP protocol by Skerry&apos;s own FTP client library, built on Qt Network</source>
        <translation>FTP-Protokoll durch Skerrys eigene FTP-Client-Bibliothek auf Basis von Qt Network</translation>
    </message>
    <message>
        <source>Transfer type set to %0:s</source>
        <translation>Übertragungsart auf %0:s gesetzt</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>Get File</source>
        <translation>Datei herunterladen</translation>
    </message>
    <message>
        <source>Open folder / download selected file</source>
        <translation>Ordner öffnen / ausgewählte Datei herunterladen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Download the selected folder</source>
        <translation>Den ausgewählten Ordner herunterladen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Delete the selected file or folder</source>
        <translation>Die ausgewählte Datei oder den ausgewählten Ordner löschen</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Rename the selected object</source>
        <translation>Das ausgewählte Objekt umbenennen</translation>
    </message>
    <message>
        <source>New folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Create a new folder on the FTP server</source>
        <translation>Einen neuen Ordner auf dem FTP-Server anlegen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Refresh the display</source>
        <translation>Die Anzeige aktualisieren</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Back to the parent folder</source>
        <translation>Zurück zum übergeordneten Ordner</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stop the running transfer, listing or folder walk</source>
        <translation>Die laufende Übertragung, Auflistung oder den Ordnerdurchlauf abbrechen</translation>
    </message>
    <message>
        <source>Change view style</source>
        <translation>Ansicht ändern</translation>
    </message>
    <message>
        <source>Change order</source>
        <translation>Sortierung ändern</translation>
    </message>
    <message>
        <source>Transfer type</source>
        <translation>Übertragungsart</translation>
    </message>
    <message>
        <source>: FtpOptionsView.ActionImages needs </source>
        <translation>: FtpOptionsView.ActionImages braucht </translation>
    </message>
    <message>
        <source>at least 7 images.</source>
        <translation>mindestens 7 Bilder.</translation>
    </message>
    <message>
        <source>No FTP client is attached to the component</source>
        <translation>Der Komponente ist kein FTP-Client zugeordnet</translation>
    </message>
    <message>
        <source>IdFTP.Host must be specified</source>
        <translation>IdFTP.Host muss angegeben werden</translation>
    </message>
    <message>
        <source>IdFTP.Username must be specified</source>
        <translation>IdFTP.Username muss angegeben werden</translation>
    </message>
    <message>
        <source>IdFTP.Password must be specified</source>
        <translation>IdFTP.Password muss angegeben werden</translation>
    </message>
    <message>
        <source>Connecting to %0:s as %1:s</source>
        <translation>Verbinde mit %0:s als %1:s</translation>
    </message>
    <message>
        <source>Could not connect to %0:s</source>
        <translation>Keine Verbindung zu %0:s möglich</translation>
    </message>
    <message>
        <source>User %0:s connected to %1:s</source>
        <translation>Benutzer %0:s ist mit %1:s verbunden</translation>
    </message>
    <message>
        <source>Login to %s</source>
        <translation>Anmeldung bei %s</translation>
    </message>
    <message>
        <source>Password for %s</source>
        <translation>Passwort für %s</translation>
    </message>
    <message>
        <source>UTF-8 is not supported by server and client</source>
        <translation>UTF-8 wird von Server und Client nicht unterstützt</translation>
    </message>
    <message>
        <source>UTF-8 is supported by server and client</source>
        <translation>UTF-8 wird von Server und Client unterstützt</translation>
    </message>
    <message>
        <source>Server supports transfer integrity verification.</source>
        <translation>Der Server unterstützt die Integritätsprüfung von Übertragungen.</translation>
    </message>
    <message>
        <source>Server does not support transfer integrity verification!</source>
        <translation>Der Server unterstützt keine Integritätsprüfung von Übertragungen!</translation>
    </message>
    <message>
        <source>Disconnecting from %0:s</source>
        <translation>Trenne die Verbindung zu %0:s</translation>
    </message>
    <message>
        <source>User %0:s disconnected from %1:s</source>
        <translation>Benutzer %0:s ist von %1:s getrennt</translation>
    </message>
    <message>
        <source>Delete %0:s files and %1:s directories?</source>
        <translation>%0:s Dateien und %1:s Verzeichnisse löschen?</translation>
    </message>
    <message>
        <source>Could not rename &quot;%0:s&quot; (Error %1:s)</source>
        <translation>&quot;%0:s&quot; konnte nicht umbenannt werden (Fehler %1:s)</translation>
    </message>
    <message>
        <source>Folder name:</source>
        <translation>Ordnername:</translation>
    </message>
    <message>
        <source>No connection to host.</source>
        <translation>Keine Verbindung zum Server.</translation>
    </message>
    <message>
        <source>Could not change to directory %0:s</source>
        <translation>Wechsel in das Verzeichnis %0:s nicht möglich</translation>
    </message>
    <message>
        <source>Transferring data for %0:s</source>
        <translation>Übertrage Daten für %0:s</translation>
    </message>
    <message>
        <source>Transfer completed (%0:s bytes in %1:s files and %2:s directories)</source>
        <translation>Übertragung abgeschlossen (%0:s Bytes in %1:s Dateien und %2:s Verzeichnissen)</translation>
    </message>
    <message>
        <source>%0:s%1:s at %2:s KB/sec. (remaining time: %3:s)</source>
        <translation>%0:s %1:s mit %2:s KB/s (Restzeit: %3:s)</translation>
    </message>
    <message>
        <source>Certificate of %s</source>
        <translation>Zertifikat von %s</translation>
    </message>
    <message>
        <source>The certificate of %0:s is trusted for this connection</source>
        <translation>Dem Zertifikat von %0:s wird für diese Verbindung vertraut</translation>
    </message>
    <message>
        <source>The certificate of %0:s could not be verified:
%1:s

Subject: %2:s
Issuer: %3:s
Valid from %4:s until %5:s
SHA-256 fingerprint: %6:s

Do you trust this certificate?</source>
        <translation>Das Zertifikat von %0:s konnte nicht überprüft werden:
%1:s

Inhaber: %2:s
Aussteller: %3:s
Gültig von %4:s bis %5:s
SHA-256-Fingerabdruck: %6:s

Vertrauen Sie diesem Zertifikat?</translation>
    </message>
    <message>
        <source>The certificate of %0:s is trusted for this connection only: %1:s</source>
        <translation>Dem Zertifikat von %0:s wird nur für diese Verbindung vertraut: %1:s</translation>
    </message>
    <message>
        <source>The certificate of %0:s is trusted from now on</source>
        <translation>Dem Zertifikat von %0:s wird von nun an vertraut</translation>
    </message>
    <message>
        <source>TLS: %0:s</source>
        <translation>TLS: %0:s</translation>
    </message>
    <message>
        <source>Local file &quot;%0:s&quot; already exists, overwrite?</source>
        <translation>Die lokale Datei &quot;%0:s&quot; existiert bereits. Überschreiben?</translation>
    </message>
    <message>
        <source>File download complete for &quot;%0:s&quot; (%1:s bytes)</source>
        <translation>Herunterladen von &quot;%0:s&quot; abgeschlossen (%1:s Bytes)</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Download %0:s KB in %1:s files and %2:s directories?</source>
        <translation>%0:s KB in %1:s Dateien und %2:s Verzeichnissen herunterladen?</translation>
    </message>
    <message>
        <source>Stopped by the user</source>
        <translation>Vom Benutzer abgebrochen</translation>
    </message>
    <message>
        <source>Not sent: &quot;%s&quot; contains a line break or NUL character</source>
        <translation>Nicht gesendet: &quot;%s&quot; enthält einen Zeilenumbruch oder ein NUL-Zeichen</translation>
    </message>
    <message>
        <source>Returning to parent directory</source>
        <translation>Zurück zum übergeordneten Verzeichnis</translation>
    </message>
    <message>
        <source>Setting working directory to %0:s</source>
        <translation>Setze das Arbeitsverzeichnis auf %0:s</translation>
    </message>
    <message>
        <source>Get %s</source>
        <translation>Lade %s herunter</translation>
    </message>
    <message>
        <source>-&gt; %s</source>
        <translation>-&gt; %s</translation>
    </message>
    <message>
        <source>Not fetched: a local folder &quot;%0:s&quot; is in the way of &quot;%1:s&quot;</source>
        <translation>Nicht heruntergeladen: Ein lokaler Ordner &quot;%0:s&quot; steht &quot;%1:s&quot; im Weg</translation>
    </message>
    <message>
        <source>Skipping &quot;%s&quot; (file already exists)</source>
        <translation>Überspringe &quot;%s&quot; (Datei existiert bereits)</translation>
    </message>
    <message>
        <source>Cannot create a file in &quot;%0:s&quot;: %1:s</source>
        <translation>In &quot;%0:s&quot; kann keine Datei angelegt werden: %1:s</translation>
    </message>
    <message>
        <source>Verifying transfer integrity ...</source>
        <translation>Prüfe die Integrität der Übertragung ...</translation>
    </message>
    <message>
        <source>Transfer integrity could not be verified: %s</source>
        <translation>Die Integrität der Übertragung konnte nicht geprüft werden: %s</translation>
    </message>
    <message>
        <source>Transfer integrity could not be verified: the server offers no checksum; both copies hold %s bytes</source>
        <translation>Die Integrität der Übertragung konnte nicht geprüft werden: Der Server bietet keine Prüfsumme an; beide Kopien enthalten %s Bytes</translation>
    </message>
    <message>
        <source>Transfer integrity verification FAILED: the server&apos;s copy holds %0:s bytes, the local copy %1:s</source>
        <translation>Integritätsprüfung der Übertragung FEHLGESCHLAGEN: Die Kopie auf dem Server enthält %0:s Bytes, die lokale Kopie %1:s</translation>
    </message>
    <message>
        <source>Transfer integrity verification successful!</source>
        <translation>Integritätsprüfung der Übertragung erfolgreich!</translation>
    </message>
    <message>
        <source>Transfer integrity not confirmed: the ASCII type converted line ends</source>
        <translation>Integrität der Übertragung nicht bestätigt: Die Übertragungsart ASCII hat Zeilenenden umgewandelt</translation>
    </message>
    <message>
        <source>Transfer integrity verification FAILED!</source>
        <translation>Integritätsprüfung der Übertragung FEHLGESCHLAGEN!</translation>
    </message>
    <message>
        <source>No FTP client to collect with</source>
        <translation>Kein FTP-Client zum Durchsuchen der Ordner vorhanden</translation>
    </message>
    <message>
        <source>The walk stopped before &quot;%0:s&quot;</source>
        <translation>Der Ordnerdurchlauf endete vor &quot;%0:s&quot;</translation>
    </message>
    <message>
        <source>Skipping &quot;%0:s&quot;: a name holding a line break or NUL cannot be sent</source>
        <translation>Überspringe &quot;%0:s&quot;: Ein Name mit Zeilenumbruch oder NUL kann nicht gesendet werden</translation>
    </message>
    <message>
        <source>Skipping &quot;%0:s&quot;: it leads to &quot;%1:s&quot;, which holds the selection</source>
        <translation>Überspringe &quot;%0:s&quot;: Führt zu &quot;%1:s&quot;, das die Auswahl enthält</translation>
    </message>
    <message>
        <source>Skipping &quot;%0:s&quot;: directory &quot;%1:s&quot; was collected already</source>
        <translation>Überspringe &quot;%0:s&quot;: Das Verzeichnis &quot;%1:s&quot; wurde bereits erfasst</translation>
    </message>
    <message>
        <source>The directory tree has more than %0:s folders; the walk stopped at &quot;%1:s&quot;</source>
        <translation>Der Verzeichnisbaum hat mehr als %0:s Ordner; der Durchlauf endete bei &quot;%1:s&quot;</translation>
    </message>
    <message>
        <source>Skipping &quot;%0:s&quot;: it lists the same as &quot;%1:s&quot; above it, a loop</source>
        <translation>Überspringe &quot;%0:s&quot;: Listet dasselbe wie das darüberliegende &quot;%1:s&quot;, eine Schleife</translation>
    </message>
    <message>
        <source>Skipping entry &quot;%0:s&quot; of &quot;%1:s&quot;: not a usable name</source>
        <translation>Überspringe den Eintrag &quot;%0:s&quot; in &quot;%1:s&quot;: kein verwendbarer Name</translation>
    </message>
    <message>
        <source>The directory tree is deeper than %0:s levels at &quot;%1:s&quot;</source>
        <translation>Der Verzeichnisbaum ist bei &quot;%1:s&quot; tiefer als %0:s Ebenen</translation>
    </message>
    <message>
        <source>Skipping &quot;%0:s&quot;: it links to &quot;%1:s&quot;, which holds it</source>
        <translation>Überspringe &quot;%0:s&quot;: Verweist auf &quot;%1:s&quot;, das ihn enthält</translation>
    </message>
    <message>
        <source>&quot;%s&quot; not deleted</source>
        <translation>&quot;%s&quot; nicht gelöscht</translation>
    </message>
    <message>
        <source>&quot;%s&quot; not deleted, aborted</source>
        <translation>&quot;%s&quot; nicht gelöscht, abgebrochen</translation>
    </message>
    <message>
        <source>Refusing &quot;%0:s&quot;: it does not lie below &quot;%1:s&quot;</source>
        <translation>Abgelehnt: &quot;%0:s&quot; liegt nicht unterhalb von &quot;%1:s&quot;</translation>
    </message>
    <message>
        <source>Refusing &quot;%0:s&quot;: &quot;%1:s&quot; cannot be a local name</source>
        <translation>Abgelehnt: &quot;%0:s&quot;, denn &quot;%1:s&quot; kann kein lokaler Name sein</translation>
    </message>
    <message>
        <source>No local folder to download into</source>
        <translation>Kein lokaler Ordner zum Herunterladen angegeben</translation>
    </message>
    <message>
        <source>Create directory &quot;%s&quot;</source>
        <translation>Lege das Verzeichnis &quot;%s&quot; an</translation>
    </message>
    <message>
        <source>Failed to create directory &quot;%s&quot;</source>
        <translation>Das Verzeichnis &quot;%s&quot; konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>Directory &quot;%s&quot; exists already; its files go into it</source>
        <translation>Das Verzeichnis &quot;%s&quot; existiert bereits; seine Dateien kommen hinein</translation>
    </message>
    <message>
        <source>Failed to get %s</source>
        <translation>%s konnte nicht heruntergeladen werden</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Skipping &quot;%s&quot;: not a regular file or folder</source>
        <translation>Überspringe &quot;%s&quot;: keine normale Datei und kein Ordner</translation>
    </message>
    <message>
        <source>Refusing to upload &quot;%s&quot;: a file-system root has no folder name</source>
        <translation>&quot;%s&quot; wird nicht hochgeladen: Die Wurzel eines Dateisystems hat keinen Ordnernamen</translation>
    </message>
    <message>
        <source>Skipping &quot;%s&quot;: it leads back to a folder being uploaded</source>
        <translation>Überspringe &quot;%s&quot;: Führt zurück zu einem Ordner, der gerade hochgeladen wird</translation>
    </message>
    <message>
        <source>Create %s directories</source>
        <translation>Lege %s Verzeichnisse an</translation>
    </message>
    <message>
        <source>Start upload of %0:s files</source>
        <translation>Beginne das Hochladen von %0:s Dateien</translation>
    </message>
    <message>
        <source>Put %s</source>
        <translation>Lade %s hoch</translation>
    </message>
    <message>
        <source>Failed to put %s</source>
        <translation>%s konnte nicht hochgeladen werden</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>%s File</source>
        <translation>%s-Datei</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Large icons</source>
        <translation>Große Symbole</translation>
    </message>
    <message>
        <source>Small icons</source>
        <translation>Kleine Symbole</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Liste</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Sortierung</translation>
    </message>
    <message>
        <source>by Name</source>
        <translation>nach Name</translation>
    </message>
    <message>
        <source>by Size</source>
        <translation>nach Größe</translation>
    </message>
    <message>
        <source>by Date</source>
        <translation>nach Datum</translation>
    </message>
    <message>
        <source>by Type</source>
        <translation>nach Typ</translation>
    </message>
    <message>
        <source>The server refused another connection (%0:s); the work goes on over fewer connections</source>
        <translation>Der Server hat eine weitere Verbindung abgelehnt (%0:s); die Arbeit geht über weniger Verbindungen weiter</translation>
    </message>
    <message>
        <source>Another connection could not be opened (%0:s); the work goes on over fewer connections</source>
        <translation>Eine weitere Verbindung konnte nicht geöffnet werden (%0:s); die Arbeit geht über weniger Verbindungen weiter</translation>
    </message>
    <message>
        <source>A connection to the server was closed; the work goes on over the others</source>
        <translation>Eine Verbindung zum Server wurde geschlossen; die Arbeit geht über die anderen weiter</translation>
    </message>
    <message>
        <source>%0:s files were not fetched: no connection to the server was left</source>
        <translation>%0:s Dateien wurden nicht heruntergeladen: Es blieb keine Verbindung zum Server</translation>
    </message>
    <message>
        <source>%0:s of %1:s files could not be fetched: %2:s</source>
        <translation>%0:s von %1:s Dateien konnten nicht heruntergeladen werden: %2:s</translation>
    </message>
    <message>
        <source>%0:s of %1:s files could not be put: %2:s</source>
        <translation>%0:s von %1:s Dateien konnten nicht hochgeladen werden: %2:s</translation>
    </message>
    <message>
        <source>not tried, no connection to the server was left</source>
        <translation>nicht versucht, es blieb keine Verbindung zum Server</translation>
    </message>
    <message>
        <source>and %0:s more</source>
        <translation>und %0:s weitere</translation>
    </message>
    <message>
        <source>Transferring %0:s files over up to %1:s connections at once</source>
        <translation>Übertrage %0:s Dateien über bis zu %1:s Verbindungen gleichzeitig</translation>
    </message>
    <message>
        <source>%0:s files were not put: no connection to the server was left</source>
        <translation>%0:s Dateien wurden nicht hochgeladen: Es blieb keine Verbindung zum Server</translation>
    </message>
    <message>
        <source>&quot;%0:s&quot; stands for a folder itself and is not renamed</source>
        <translation>&quot;%0:s&quot; steht für einen Ordner selbst und wird nicht umbenannt</translation>
    </message>
    <message>
        <source>Could not rename &quot;%0:s&quot;: the connection to the server was lost</source>
        <translation>&quot;%0:s&quot; konnte nicht umbenannt werden: die Verbindung zum Server ging verloren</translation>
    </message>
    <message>
        <source>Could not rename &quot;%0:s&quot;</source>
        <translation>&quot;%0:s&quot; konnte nicht umbenannt werden</translation>
    </message>
    <message>
        <source>Could not rename &quot;%0:s&quot;: %1:s</source>
        <translation>&quot;%0:s&quot; konnte nicht umbenannt werden: %1:s</translation>
    </message>
    <message>
        <source>&quot;%0:s&quot; exists already. Replace it?</source>
        <translation>&quot;%0:s&quot; existiert bereits. Ersetzen?</translation>
    </message>
    <message>
        <source>&quot;%0:s&quot; is a folder; a file cannot replace it</source>
        <translation>&quot;%0:s&quot; ist ein Ordner; eine Datei kann ihn nicht ersetzen</translation>
    </message>
    <message>
        <source>Replace %0:s existing files on the server?</source>
        <translation>%0:s vorhandene Dateien auf dem Server ersetzen?</translation>
    </message>
    <message>
        <source>The server is no longer in the folder the list shows: disconnecting</source>
        <translation>Der Server ist nicht mehr in dem Ordner, den die Liste zeigt: Verbindung wird getrennt</translation>
    </message>
    <message>
        <source>Transfer integrity could not be verified: stopped before the check</source>
        <translation>Die Vollständigkeit der Übertragung konnte nicht geprüft werden: vor der Prüfung abgebrochen</translation>
    </message>
    <message>
        <source>The damaged copy of &quot;%0:s&quot; was not kept</source>
        <translation>Die beschädigte Kopie von &quot;%0:s&quot; wurde nicht behalten</translation>
    </message>
    <message>
        <source>Cannot give the download of &quot;%0:s&quot; the name &quot;%1:s&quot;: %2:s</source>
        <translation>Der Download von &quot;%0:s&quot; kann nicht den Namen &quot;%1:s&quot; erhalten: %2:s</translation>
    </message>
    <message>
        <source>&quot;%0:s&quot; appeared during the download and was left as it is; the download was kept as &quot;%1:s&quot;</source>
        <translation>&quot;%0:s&quot; ist während des Downloads entstanden und blieb unverändert; der Download wurde als &quot;%1:s&quot; behalten</translation>
    </message>
    <message>
        <source>&quot;%0:s&quot; was left as it is; the download was kept as &quot;%1:s&quot;</source>
        <translation>&quot;%0:s&quot; blieb unverändert; der Download wurde als &quot;%1:s&quot; behalten</translation>
    </message>
    <message>
        <source>%0:s of the local copy: %1:s; of the server&apos;s file: %2:s</source>
        <translation>%0:s der lokalen Kopie: %1:s; der Datei auf dem Server: %2:s</translation>
    </message>
    <message>
        <source>The server did not check the file: %s</source>
        <translation>Der Server hat die Datei nicht geprüft: %s</translation>
    </message>
    <message>
        <source>Could not return to &quot;%0:s&quot; after the walk: %1:s</source>
        <translation>Rückkehr nach &quot;%0:s&quot; nach dem Durchlauf nicht möglich: %1:s</translation>
    </message>
    <message>
        <source>The walk ended (%0:s) and could not return to &quot;%1:s&quot;: %2:s</source>
        <translation>Der Durchlauf endete (%0:s) und konnte nicht nach &quot;%1:s&quot; zurückkehren: %2:s</translation>
    </message>
    <message>
        <source>Not complete: %0:s entries were left out, their names cannot be used</source>
        <translation>Nicht vollständig: %0:s Einträge wurden ausgelassen, ihre Namen sind nicht verwendbar</translation>
    </message>
    <message>
        <source>Directory &quot;%s&quot; was not created; its files go into it if it exists</source>
        <translation>Verzeichnis &quot;%s&quot; wurde nicht angelegt; seine Dateien kommen hinein, falls es existiert</translation>
    </message>
    <message>
        <source>Upload of &quot;%s&quot; was cut short: the server holds only the part it received</source>
        <translation>Upload von &quot;%s&quot; wurde abgebrochen: der Server hat nur den empfangenen Teil</translation>
    </message>
    <message>
        <source>Listing was stopped before the server named the folder</source>
        <translation>Die Auflistung wurde abgebrochen, bevor der Server den Ordner nannte</translation>
    </message>
    <message>
        <source>Listing of %0:s was stopped</source>
        <translation>Die Auflistung von %0:s wurde abgebrochen</translation>
    </message>
    <message>
        <source>%0:s was not started: another command is running</source>
        <translation>%0:s wurde nicht gestartet: ein anderer Befehl läuft</translation>
    </message>
    <message>
        <source>The continued upload of &quot;%0:s&quot; failed the check; sending the whole file</source>
        <translation>Der fortgesetzte Upload von &quot;%0:s&quot; hat die Prüfung nicht bestanden; die ganze Datei wird gesendet</translation>
    </message>
    <message>
        <source>Sending &quot;%0:s&quot; whole: an upload continues in binary type only</source>
        <translation>Sende &quot;%0:s&quot; ganz: Ein Upload wird nur in der Übertragungsart Binär fortgesetzt</translation>
    </message>
    <message>
        <source>Sending &quot;%0:s&quot; whole: the server&apos;s copy (%1:s bytes) is not shorter than the local file (%2:s bytes)</source>
        <translation>Sende &quot;%0:s&quot; ganz: Die Kopie auf dem Server (%1:s Bytes) ist nicht kürzer als die lokale Datei (%2:s Bytes)</translation>
    </message>
    <message>
        <source>SSH host key %0:s %1:s, logged in by %2:s</source>
        <translation>SSH-Hostschlüssel %0:s %1:s, angemeldet per %2:s</translation>
    </message>
    <message>
        <source>Resuming %0:s at %1:s bytes</source>
        <translation>Setze %0:s bei %1:s Bytes fort</translation>
    </message>
    <message>
        <source>The continued copy of &quot;%0:s&quot; failed the check; fetching it again from the beginning</source>
        <translation>Die fortgesetzte Kopie von &quot;%0:s&quot; hat die Prüfung nicht bestanden; sie wird von Anfang an neu geholt</translation>
    </message>
    <message>
        <source>Transfer integrity could not be verified: the connection to the server was lost</source>
        <translation>Die Vollständigkeit der Übertragung konnte nicht geprüft werden: Die Verbindung zum Server ging verloren</translation>
    </message>
    <message>
        <source>Starting &quot;%0:s&quot; from the beginning: %1:s</source>
        <translation>Beginne &quot;%0:s&quot; von vorn: %1:s</translation>
    </message>
    <message>
        <source>A partial copy of &quot;%0:s&quot; could not be continued later: its record could not be written (%1:s)</source>
        <translation>Eine Teilkopie von &quot;%0:s&quot; könnte später nicht fortgesetzt werden: Ihre Beschreibung ließ sich nicht schreiben (%1:s)</translation>
    </message>
    <message>
        <source>Starting &quot;%0:s&quot; from the beginning: the partial copy does not continue the remote file</source>
        <translation>Beginne &quot;%0:s&quot; von vorn: Die Teilkopie setzt die Datei auf dem Server nicht fort</translation>
    </message>
    <message>
        <source>The partial copy was kept as &quot;%0:s&quot; (%1:s bytes); fetching the file again continues it</source>
        <translation>Die Teilkopie wurde als &quot;%0:s&quot; behalten (%1:s Bytes); erneutes Herunterladen setzt sie fort</translation>
    </message>
    <message>
        <source>The connection to the server was lost; reconnecting in %0:s s (try %1:s of %2:s)</source>
        <translation>Die Verbindung zum Server ging verloren; neuer Verbindungsaufbau in %0:s s (Versuch %1:s von %2:s)</translation>
    </message>
    <message>
        <source>Reconnecting was stopped</source>
        <translation>Der neue Verbindungsaufbau wurde abgebrochen</translation>
    </message>
    <message>
        <source>Reconnected; going on with %0:s</source>
        <translation>Wieder verbunden; weiter mit %0:s</translation>
    </message>
    <message>
        <source>The server refused the login when reconnecting: %0:s; the batch ends here</source>
        <translation>Der Server hat die Anmeldung beim neuen Verbindungsaufbau abgelehnt: %0:s; der Auftrag endet hier</translation>
    </message>
    <message>
        <source>Reconnecting failed: %0:s</source>
        <translation>Neuer Verbindungsaufbau fehlgeschlagen: %0:s</translation>
    </message>
    <message>
        <source>The connection to the server could not be restored after %0:s tries; the batch ends here</source>
        <translation>Die Verbindung zum Server konnte nach %0:s Versuchen nicht wiederhergestellt werden; der Auftrag endet hier</translation>
    </message>
    <message>
        <source>Skipping &quot;%s&quot;: the partial copy of an unfinished download</source>
        <translation>Überspringe &quot;%s&quot;: die Teilkopie eines nicht beendeten Downloads</translation>
    </message>
    <message>
        <source>Sending &quot;%0:s&quot; whole: none of it was sent before the connection was lost</source>
        <translation>Sende &quot;%0:s&quot; ganz: Vor dem Verbindungsabbruch wurde nichts davon gesendet</translation>
    </message>
    <message>
        <source>Sending &quot;%0:s&quot; whole: the server&apos;s copy (%1:s bytes) is not the part sent before (%2:s bytes)</source>
        <translation>Sende &quot;%0:s&quot; ganz: Die Kopie auf dem Server (%1:s Bytes) ist nicht der zuvor gesendete Teil (%2:s Bytes)</translation>
    </message>
    <message>
        <source>Skipping link &quot;%0:s&quot;: the folder it leads to is not known to lie inside the selection</source>
        <translation>Überspringe die Verknüpfung &quot;%0:s&quot;: Der Ordner, auf den sie zeigt, liegt nicht erkennbar innerhalb der Auswahl</translation>
    </message>
    <message>
        <source>Link &quot;%0:s&quot; to &quot;%1:s&quot;</source>
        <translation>Verknüpfung &quot;%0:s&quot; auf &quot;%1:s&quot;</translation>
    </message>
    <message>
        <source>Failed to create link &quot;%0:s&quot;: %1:s</source>
        <translation>Verknüpfung &quot;%0:s&quot; konnte nicht angelegt werden: %1:s</translation>
    </message>
    <message>
        <source>Not complete: %0:s links to folders could not be made</source>
        <translation>Nicht vollständig: %0:s Verknüpfungen auf Ordner konnten nicht angelegt werden</translation>
    </message>
    <message>
        <source>Skipping link &quot;%0:s&quot;: the server reads neither a folder nor a file there</source>
        <translation>Überspringe die Verknüpfung &quot;%0:s&quot;: Der Server liest dort weder einen Ordner noch eine Datei</translation>
    </message>
    <message>
        <source>Not fetched: another download is writing its partial copy &quot;%0:s&quot; of &quot;%1:s&quot;</source>
        <translation>Nicht geholt: ein anderer Download schreibt seine Teilkopie &quot;%0:s&quot; von &quot;%1:s&quot;</translation>
    </message>
    <message>
        <source>The copy of &quot;%0:s&quot; was not kept: its check was stopped</source>
        <translation>Die Kopie von &quot;%0:s&quot; wurde nicht behalten: ihre Prüfung wurde abgebrochen</translation>
    </message>
    <message>
        <source>No partial copy of &quot;%0:s&quot; can be kept as &quot;%1:s&quot;: %2:s</source>
        <translation>Keine Teilkopie von &quot;%0:s&quot; kann als &quot;%1:s&quot; behalten werden: %2:s</translation>
    </message>
    <message>
        <source>The unchecked copy was kept as &quot;%0:s&quot; (%1:s bytes); fetching the file again starts it anew</source>
        <translation>Die ungeprüfte Kopie wurde als &quot;%0:s&quot; behalten (%1:s Bytes); erneutes Holen der Datei beginnt sie von vorn</translation>
    </message>
    <message>
        <source>&quot;%0:s&quot; comes over one connection: the server does not offer REST STREAM</source>
        <translation>&quot;%0:s&quot; kommt über eine Verbindung: der Server bietet REST STREAM nicht an</translation>
    </message>
    <message>
        <source>Fetching &quot;%0:s&quot; (%1:s bytes) in %2:s ranges over up to %3:s connections</source>
        <translation>&quot;%0:s&quot; (%1:s Bytes) wird in %2:s Abschnitten über bis zu %3:s Verbindungen geholt</translation>
    </message>
    <message>
        <source>&quot;%0:s&quot; comes over one connection: a range was refused (%1:s)</source>
        <translation>&quot;%0:s&quot; kommt über eine Verbindung: ein Abschnitt wurde abgelehnt (%1:s)</translation>
    </message>
    <message>
        <source>Continuing &quot;%0:s&quot; in ranges: %1:s of %2:s bytes are here already</source>
        <translation>&quot;%0:s&quot; wird in Abschnitten fortgesetzt: %1:s von %2:s Bytes sind schon da</translation>
    </message>
    <message>
        <source>No extra connection was to be had: the ranges of &quot;%0:s&quot; came one after another over one connection</source>
        <translation>Keine weitere Verbindung zu bekommen: die Abschnitte von &quot;%0:s&quot; kamen nacheinander über eine Verbindung</translation>
    </message>
    <message>
        <source>The size of &quot;%0:s&quot; on the server is now %1:s bytes, not %2:s: the file changed during the download</source>
        <translation>Die Größe von &quot;%0:s&quot; auf dem Server ist jetzt %1:s Bytes, nicht %2:s: die Datei hat sich während des Herunterladens geändert</translation>
    </message>
    <message>
        <source>The copy of &quot;%0:s&quot; holds %1:s bytes, not %2:s</source>
        <translation>Die Kopie von &quot;%0:s&quot; enthält %1:s Bytes, nicht %2:s</translation>
    </message>
    <message>
        <source>&amp;Upload...</source>
        <translation>&amp;Hochladen...</translation>
    </message>
    <message>
        <source>Upload local files or folders into this folder</source>
        <translation>Lokale Dateien oder Ordner in diesen Ordner hochladen</translation>
    </message>
    <message>
        <source>Connecting to %0:s was stopped</source>
        <translation>Die Verbindung zu %0:s wurde abgebrochen</translation>
    </message>
    <message>
        <source>Upload to %0:s</source>
        <translation>Nach %0:s hochladen</translation>
    </message>
    <message>
        <source>folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>&amp;Save log as...</source>
        <translation>Protokoll &amp;speichern unter...</translation>
    </message>
    <message>
        <source>Save log as</source>
        <translation>Protokoll speichern unter</translation>
    </message>
    <message>
        <source>Log files (*.log *.txt)</source>
        <translation>Protokolldateien (*.log *.txt)</translation>
    </message>
    <message>
        <source>The log could not be saved to %s: %s</source>
        <translation>Das Protokoll konnte nicht in %s gespeichert werden: %s</translation>
    </message>
    <message>
        <source>the entry &quot;%1&quot; of a row is missing or wrong</source>
        <translation>der Eintrag &quot;%1&quot; einer Zeile fehlt oder ist falsch</translation>
    </message>
    <message>
        <source>it is no JSON text (%1 at byte %2)</source>
        <translation>sie ist kein JSON-Text (%1 bei Byte %2)</translation>
    </message>
    <message>
        <source>it is not a transfer queue of format %1</source>
        <translation>sie ist keine Warteschlange im Format %1</translation>
    </message>
    <message>
        <source>its list of rows is missing or longer than %1</source>
        <translation>ihre Liste der Zeilen fehlt oder ist länger als %1</translation>
    </message>
    <message>
        <source>a row is not an object</source>
        <translation>eine Zeile ist kein Objekt</translation>
    </message>
    <message>
        <source>cannot remove %1</source>
        <translation>%1 kann nicht entfernt werden</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>it is not a file</source>
        <translation>sie ist keine Datei</translation>
    </message>
    <message>
        <source>it is larger than %1 bytes</source>
        <translation>sie ist größer als %1 Bytes</translation>
    </message>
    <message>
        <source>The transfer queue %1 cannot be read: %2</source>
        <translation>Die Warteschlange %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The transfer queue %1 is damaged (%2) and could not be set aside: %3</source>
        <translation>Die Warteschlange %1 ist beschädigt (%2) und konnte nicht beiseitegelegt werden: %3</translation>
    </message>
    <message>
        <source>The transfer queue %1 is damaged (%2); it was set aside as %3 and the queue starts empty.</source>
        <translation>Die Warteschlange %1 ist beschädigt (%2); sie wurde als %3 beiseitegelegt, und die Warteschlange beginnt leer.</translation>
    </message>
    <message>
        <source>too many damaged copies are kept beside it</source>
        <translation>daneben liegen zu viele beschädigte Kopien</translation>
    </message>
    <message>
        <source>the dates of the two files cannot be compared</source>
        <translation>die Daten der beiden Dateien lassen sich nicht vergleichen</translation>
    </message>
    <message>
        <source>the existing file is not older</source>
        <translation>die vorhandene Datei ist nicht älter</translation>
    </message>
    <message>
        <source>the size of the existing file is not known</source>
        <translation>die Größe der vorhandenen Datei ist unbekannt</translation>
    </message>
    <message>
        <source>the existing file is not shorter than the source</source>
        <translation>die vorhandene Datei ist nicht kürzer als die Quelle</translation>
    </message>
    <message>
        <source>no free name was found</source>
        <translation>es fand sich kein freier Name</translation>
    </message>
    <message>
        <source>skipped: the target exists</source>
        <translation>übersprungen: das Ziel existiert</translation>
    </message>
    <message>
        <source>The transfer queue was stopped: the connection closes</source>
        <translation>Die Übertragungsliste wurde angehalten: die Verbindung wird geschlossen</translation>
    </message>
    <message>
        <source>&quot;%0:s&quot; is a folder on the server; a file cannot replace it</source>
        <translation>&quot;%0:s&quot; ist auf dem Server ein Ordner; eine Datei kann ihn nicht ersetzen</translation>
    </message>
    <message>
        <source>Skipped &quot;%0:s&quot;: %1:s</source>
        <translation>&quot;%0:s&quot; übersprungen: %1:s</translation>
    </message>
    <message>
        <source>%0:s files were added to the transfer queue</source>
        <translation>%0:s Dateien wurden in die Übertragungsliste aufgenommen</translation>
    </message>
    <message>
        <source>&quot;%0:s&quot; is used by the transfer queue. Go on all the same?</source>
        <translation>&quot;%0:s&quot; wird von der Übertragungsliste verwendet. Trotzdem fortfahren?</translation>
    </message>
    <message>
        <source>it belongs to another server or login</source>
        <translation>sie gehört zu einem anderen Server oder einer anderen Anmeldung</translation>
    </message>
    <message>
        <source>the transfer failed</source>
        <translation>die Übertragung ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>1 file was added to the transfer queue</source>
        <translation>1 Datei wurde in die Übertragungsliste aufgenommen</translation>
    </message>
    <message>
        <source>Queued download ended. Done: %0:s, failed: %1:s, stopped: %2:s, skipped: %3:s</source>
        <translation>Download aus der Übertragungsliste beendet. Fertig: %0:s, fehlgeschlagen: %1:s, angehalten: %2:s, übersprungen: %3:s</translation>
    </message>
    <message>
        <source>Queued upload ended. Done: %0:s, failed: %1:s, stopped: %2:s, skipped: %3:s</source>
        <translation>Upload aus der Übertragungsliste beendet. Fertig: %0:s, fehlgeschlagen: %1:s, angehalten: %2:s, übersprungen: %3:s</translation>
    </message>
    <message>
        <source>The host key of %0:s is not known: %1:s %2:s</source>
        <translation>Der Hostschlüssel von %0:s ist nicht bekannt: %1:s %2:s</translation>
    </message>
    <message>
        <source>The host key of %0:s is not known.

Key type: %1:s
Fingerprint: %2:s

</source>
        <translation>Der Hostschlüssel von %0:s ist nicht bekannt.

Schlüsseltyp: %1:s
Fingerabdruck: %2:s

</translation>
    </message>
    <message>
        <source>known_hosts holds keys of other types for this host: %0:s

</source>
        <translation>known_hosts enthält für diesen Host Schlüssel anderer Typen: %0:s

</translation>
    </message>
    <message>
        <source>&quot;Trust always&quot; adds the key to %0:s, &quot;Trust once&quot; accepts it for this session, &quot;Disconnect&quot; ends the connection.

Compare the fingerprint with the one the server&apos;s owner gives. Do you trust this host key?</source>
        <translation>„Immer vertrauen“ trägt den Schlüssel in %0:s ein, „Einmal vertrauen“ nimmt ihn für diese Sitzung an, „Trennen“ beendet die Verbindung.

Vergleichen Sie den Fingerabdruck mit dem, den der Betreiber des Servers nennt. Vertrauen Sie diesem Hostschlüssel?</translation>
    </message>
    <message>
        <source>Trust always</source>
        <translation>Immer vertrauen</translation>
    </message>
    <message>
        <source>Trust once</source>
        <translation>Einmal vertrauen</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Host key of %s</source>
        <translation>Hostschlüssel von %s</translation>
    </message>
    <message>
        <source>The host key of %0:s is trusted from now on (added to %1:s)</source>
        <translation>Dem Hostschlüssel von %0:s wird von nun an vertraut (eingetragen in %1:s)</translation>
    </message>
    <message>
        <source>The host key of %0:s is trusted for this session</source>
        <translation>Dem Hostschlüssel von %0:s wird für diese Sitzung vertraut</translation>
    </message>
    <message>
        <source>The host key of %0:s was not accepted: disconnecting</source>
        <translation>Der Hostschlüssel von %0:s wurde nicht angenommen: Verbindung wird getrennt</translation>
    </message>
    <message>
        <source>The host key of %0:s is marked as revoked in %1:s line %2:s and was refused.

Key type: %3:s
Fingerprint: %4:s</source>
        <translation>Der Hostschlüssel von %0:s ist in %1:s Zeile %2:s als widerrufen markiert und wurde abgelehnt.

Schlüsseltyp: %3:s
Fingerabdruck: %4:s</translation>
    </message>
    <message>
        <source>The host key of %0:s has changed, and the connection was refused.

The server now shows: %1:s %2:s
known_hosts holds: %3:s (%4:s line %5:s)

Someone may be intercepting the connection, or the server&apos;s key was replaced. Ask the server&apos;s owner; once the new key is confirmed, remove the old line from %4:s and connect again.</source>
        <translation>Der Hostschlüssel von %0:s hat sich geändert; die Verbindung wurde abgelehnt.

Der Server zeigt jetzt: %1:s %2:s
known_hosts enthält: %3:s (%4:s Zeile %5:s)

Jemand könnte die Verbindung abhören, oder der Schlüssel des Servers wurde ersetzt. Fragen Sie den Betreiber des Servers; ist der neue Schlüssel bestätigt, entfernen Sie die alte Zeile aus %4:s und verbinden Sie sich erneut.</translation>
    </message>
    <message>
        <source>The key %0:s needs its passphrase</source>
        <translation>Der Schlüssel %0:s braucht seine Passphrase</translation>
    </message>
    <message>
        <source>Key passphrase</source>
        <translation>Passphrase des Schlüssels</translation>
    </message>
    <message>
        <source>Passphrase for the key %s</source>
        <translation>Passphrase für den Schlüssel %s</translation>
    </message>
    <message>
        <source>No passphrase given: the key %0:s is not used</source>
        <translation>Keine Passphrase angegeben: der Schlüssel %0:s wird nicht verwendet</translation>
    </message>
    <message>
        <source>The server %0:s asks: %1:s</source>
        <translation>Der Server %0:s fragt: %1:s</translation>
    </message>
    <message>
        <source>The question of %0:s was not answered</source>
        <translation>Die Frage von %0:s wurde nicht beantwortet</translation>
    </message>
</context>
</TS>

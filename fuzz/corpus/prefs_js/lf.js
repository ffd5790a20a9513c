user_pref("mail.server.server7.directory", "C:\\a\\b");
user_pref("mail.server.server70000.name", "x\"y");

# Mozilla User Preferences
user_pref("mail.account.account1.identities", "id1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.accountmanager.accounts", "account1,account2");
user_pref("mail.server.server1.directory", "C:\\Users\\me\\Mail\\pop.example.com");
user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/pop.example.com");
user_pref("mail.server.server2.directory", "D:\\External\\Local Folders");
user_pref("browser.startup.homepage", "about:blank");

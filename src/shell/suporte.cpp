/*
 * Supplies the support contacts and builds the help message and its WhatsApp link. Atual reads the
 * environment on each call and falls back to built-in values.
 */
#include "shell/suporte.h"

#include <QUrl>
#include <QtGlobal>

namespace kv::shell {

namespace {
QString Env(const char* name, const char* fallback) {
  const QString v = qEnvironmentVariable(name);
  // A variable that is set but empty counts as unset, so it cannot blank a default.
  return v.isEmpty() ? QString::fromUtf8(fallback) : v;
}
}  // namespace

TSuporteConfig TSuporteConfig::Atual() {
  TSuporteConfig c;
  c.telefone = Env("KV_SUPORTE_TELEFONE", "4930250800");
  c.whatsappHost = Env("KV_SUPORTE_WHATSAPP_HOST", "https://api.whatsapp.com");
  c.rustdeskUrl =
      Env("KV_RUSTDESK_URL", "https://github.com/rustdesk/rustdesk/releases/download/1.4.5/rustdesk-1.4.5-x86_64.exe");
  // The path is appended as it stands, so the host variable must not end in a slash.
  c.anydeskUrl = Env("KV_ANYDESK_HOST", "https://anydesk.com") + QStringLiteral("/pt/downloads/windows");
  c.teamviewerUrl = Env("KV_TEAMVIEWER_HOST", "https://www.teamviewer.com") + QStringLiteral("/pt-br/download/windows");
  return c;
}

QString MensagemSuporte(const QString& nome, const QString& email) {
  return QStringLiteral("Olá, sou o usuário *") + nome + QStringLiteral("* e preciso de ajuda com o aplicativo ") +
         QStringLiteral("*Korvessa Local*.") + QStringLiteral("\r\n") + QStringLiteral("\r\n") +
         QStringLiteral("Meu email de acesso no aplicativo é *") + email + QStringLiteral("*");
}

QString LinkWhatsapp(const QString& host, const QString& telefone, const QString& texto) {
  if (telefone.isEmpty()) return {};
  // Encoding keeps the text inside its parameter: a space becomes %20, the line break %0D%0A and
  // "á" %C3%A1. The result is pure ASCII, so the Latin-1 conversion loses nothing.
  return host + QStringLiteral("/send?phone=") + telefone + QStringLiteral("&text=") +
         QString::fromLatin1(QUrl::toPercentEncoding(texto));
}

}  // namespace kv::shell

// Support resources: the message sent to the support technicians, the messaging app's send link, the
// telephone shown, and the download pages of the remote-access programs. Phone number and hosts are
// configuration values (environment variables KV_SUPORTE_TELEFONE, KV_SUPORTE_WHATSAPP_HOST,
// KV_RUSTDESK_URL, KV_ANYDESK_HOST, KV_TEAMVIEWER_HOST); the paths and query keys are fixed.
#pragma once

#include <QString>

namespace kv::shell {

struct TSuporteConfig {
  QString telefone;
  QString whatsappHost;
  QString rustdeskUrl;
  QString anydeskUrl;
  QString teamviewerUrl;
  static TSuporteConfig Atual();
};

// "Olá, sou o usuário *<nome>* e preciso de ajuda ... *<email>*" with a blank line (CR LF twice).
QString MensagemSuporte(const QString& nome, const QString& email);
// host + "/send?phone=" + number + "&text=" + the text percent-encoded; empty for an empty number.
QString LinkWhatsapp(const QString& host, const QString& telefone, const QString& texto);

}  // namespace kv::shell

// The process's synchronisation engine, as the data module holds it for the whole run: created once
// (environment "P" unless told otherwise) after the local database exists, freed at shutdown.
//
// Invariants: at most one engine exists; Sincronizacao() creates it on first use; creation failures
// ("Erro de conexão com o banco de dados: ...") reach the caller and leave no engine behind.
#pragma once

#include <string>

#include "sync/sincronizacao_parent.h"

namespace kv::sync {

TSincronizacao& Sincronizacao();
void CriarSincronizacao(const std::string& ambiente = "P");
void LiberarSincronizacao();
bool SincronizacaoCriada();
// Whether the server holds a customer of the company with this document (the engine's customer
// synchroniser asks it); false when it cannot tell.
bool DocumentoClienteNoServidor(const std::string& empresaIdpk, const std::string& documento);
// The operator's words for a failed online test of the engine: when the server answered something
// that could not be read, the answer-not-understood text; when it reached the server and no answer
// came, the server-did-not-answer text in place of the screen's no-connection line (its other lines
// kept); otherwise (no connection, no engine) the calling screen's own no-connection text, as given.
// Any thread.
std::string TextoServidorIndisponivel(const std::string& textoSemConexao);

}  // namespace kv::sync

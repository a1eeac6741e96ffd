// fake-sefaz: a stand-in for a state tax authority's NF-e 4.00 web services, for tests and reviews.
// It serves SOAP 1.2 over TLS on 127.0.0.1 and asks every client for a certificate of its test
// authority; a plain loopback listener serves "/_control/" for scripted answers and the request log.
//
// Invariants:
// - a request is judged as the authority judges it, in this order: headers and envelope, schema,
//   signature (libxmlsec1, trusting the test authority), certificate CNPJ root against the issuer,
//   access key (check digit and composition), NFC-e QR-code hash against the configured CSC (and an
//   offline QR's day, total and digest against the note), the business rules of the taxpayer's
//   guide (regras_validacao.h), and duplicates against what this server itself has authorised;
// - each authority answers under its state's prefix, one per environment ("/SP/ws/..." production,
//   "/homologacao/SP/ws/..." homologation): a note of another state is refused (226), a request of the
//   other environment too (252);
// - an event batch is checked for its schema, each event's signature and detail schema, and the
//   protocol against the record; a registered cancellation changes later consultations;
// - what was authorised is recorded (CNPJ, model, series, number, key, protocol), so a second
//   sending of the same note is a duplicate without any script;
// - scripts only change the answer of the requests they match, `vezes` times (-1: always).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct _xmlNode;
struct _xmlDoc;
using xmlNode = _xmlNode;
using xmlDoc = _xmlDoc;

namespace httplib {
class Server;
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace kv::fakesefaz {

using Json = nlohmann::ordered_json;

struct Opcoes {
  std::string pastaCertificados;  // holds ca.pem, server.pem, server.key (scripts/make-test-certs.sh)
  std::string certificadoServidor = "server";  // base name of the server certificate and key
  std::string pastaSchemas;       // the NF-e schema package
  std::string csc = "0123456789ABCDEF0123456789ABCDEF0123";
  int idCSC = 1;
};

class FakeSefaz {
 public:
  explicit FakeSefaz(Opcoes opcoes);
  ~FakeSefaz();

  // Binds the TLS port and the control port on 127.0.0.1 (0: any free port); false on failure.
  bool Bind(int porta, int portaControle);
  int Porta() const { return porta_; }
  int PortaControle() const { return portaControle_; }
  // Serves until Stop (the control listener on its own thread).
  void Run();
  void Stop();
  // The endpoint table (every state, both environments) pointing at this server.
  std::string Ini() const;
  // The NFC-e consultation address by QR code of a state ("SP") in one environment.
  std::string EnderecoQRCode(const std::string& uf, bool homologacao) const;

 private:
  struct Registro {
    std::string chave, cnpj, nProt, digVal, dhRecbto;
    std::string protNFe;  // the protocol as given, for the consultation
    // Every registered event (procEventoNFe, in the order registered) and the registered pairs of
    // type and sequence, as the consultation lists them.
    std::vector<std::string> eventos;
    std::vector<std::string> tiposSeq;
    bool cancelada = false;
    int modelo = 0, serie = 0, numero = 0, tpAmb = 2;
  };
  struct Script {
    std::string servico;  // "autorizacao", "retorno", "status", "consulta" or "*"
    std::string tipo;     // "rejeicao", "timeout", "lento", "drop-antes", "drop-depois", "500", "assincrono"
    int cStat = 0;
    std::string xMotivo;
    int processando = 0;  // assincrono: 105 answers before the 104
    int ms = 0;           // timeout: the pause before answering; lento: the pause before each piece
    int vezes = 1;
  };
  struct Lote {
    std::string resposta;   // the protNFe (or empty when rejected) given by the final 104
    int processando = 0;
    int cUF = 0, tpAmb = 2;
    std::string motivo;     // the final 104's reason as written (empty: "Lote processado")
  };

  void Servir(const httplib::Request& req, httplib::Response& res, const std::string& servico);
  void Controle(const httplib::Request& req, httplib::Response& res);
  bool TomarScript(const std::string& servico, Script& s);
  std::string Autorizar(const std::string& enviNFe, int& cStatLote, bool& sincrono, Script* script,
                        bool& derrubarDepois, std::string& recibo, int& cUF, int& tpAmb, int cUFAutorizador,
                        int ambienteServico);
  void Registrar(const Json& entrada);
  std::string ReceberEventos(xmlNode* envEvento, Script* script, int& cStatLote, int ambienteServico);
  bool AssinaturaValida(xmlDoc* d, xmlNode* pai, xmlNode* inf);

  Opcoes op_;
  std::unique_ptr<httplib::SSLServer> tls_;
  std::unique_ptr<httplib::Server> controle_;
  int porta_ = 0, portaControle_ = 0;
  std::mutex m_;
  std::mutex esperaM_;  // a scripted silence waits here until its time or the server's stop
  std::condition_variable esperaCv_;
  bool parando_ = false;
  std::vector<Registro> registros_;
  std::vector<Script> scripts_;
  std::map<std::string, Lote> lotes_;
  Json log_ = Json::array();
  int64_t seqProt_ = 0, seqRecibo_ = 0;
  void* gerenteChaves_ = nullptr;  // xmlSecKeysMngrPtr
};

}  // namespace kv::fakesefaz

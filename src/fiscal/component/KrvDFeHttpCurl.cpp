#include "fiscal/component/KrvDFeHttpCurl.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/transferencias.h"
#include "fiscal/component/KrvDFeOpenSSL.h"
#include "fiscal/component/KrvDFePKCS11.h"

namespace kv::fiscal {

namespace {

void IniciarCurl() {
  static std::once_flag uma;
  std::call_once(uma, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transferencia {
  std::string* corpo;
  THttpHeader* cabecalhos;
  TDFeOpenSSL* cripto;  // null when no client certificate is presented
};

size_t AoEscrever(char* p, size_t t, size_t n, void* u) {
  static_cast<Transferencia*>(u)->corpo->append(p, t * n);
  return t * n;
}

size_t AoCabecalho(char* p, size_t t, size_t n, void* u) {
  auto* tr = static_cast<Transferencia*>(u);
  std::string l(p, t * n);
  while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
  // A new status line starts the headers of a new answer (after a redirect).
  if (l.rfind("HTTP/", 0) == 0) tr->cabecalhos->Linhas.clear();
  if (!l.empty()) tr->cabecalhos->Linhas.push_back(l);
  return t * n;
}

// The authorities the server is checked against: the system's plus the KORVESSA_CA_BUNDLE file.
// Built once per bundle name and shared by every request (loading the system's list per request
// would cost more than the exchange itself).
X509_STORE* ArmazemConfiavel(CURLcode& erro) {
  static std::mutex m;
  static X509_STORE* armazem = nullptr;
  static std::string bundleDoArmazem = "\x01";
  const char* b = std::getenv("KORVESSA_CA_BUNDLE");
  const std::string bundle = b ? b : "";
  std::lock_guard<std::mutex> g(m);
  if (armazem && bundle == bundleDoArmazem) {
    X509_STORE_up_ref(armazem);
    return armazem;
  }
  X509_STORE* novo = X509_STORE_new();
  X509_STORE_set_default_paths(novo);
  if (!bundle.empty() && !X509_STORE_load_file(novo, bundle.c_str())) {
    ERR_clear_error();
    X509_STORE_free(novo);
    erro = CURLE_SSL_CACERT_BADFILE;
    return nullptr;
  }
  ERR_clear_error();
  if (armazem) X509_STORE_free(armazem);
  armazem = novo;
  bundleDoArmazem = bundle;
  X509_STORE_up_ref(armazem);
  return armazem;
}

// Installs the trusted authorities, and the company's certificate and key from memory.
CURLcode AoPrepararTLS(CURL*, void* sslctx, void* u) {
  auto* ctx = static_cast<SSL_CTX*>(sslctx);
  auto* tr = static_cast<Transferencia*>(u);
  CURLcode erro = CURLE_OK;
  X509_STORE* armazem = ArmazemConfiavel(erro);
  if (!armazem) return erro;
  SSL_CTX_set_cert_store(ctx, armazem);  // takes the reference
  if (tr->cripto && tr->cripto->Certificado() && tr->cripto->ChavePrivada()) {
    if (SSL_CTX_use_certificate(ctx, tr->cripto->Certificado()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, tr->cripto->ChavePrivada()) != 1) {
      ERR_clear_error();
      return CURLE_SSL_CERTPROBLEM;
    }
    for (int i = 0; i < tr->cripto->QuantidadeCadeia(); ++i) SSL_CTX_add1_chain_cert(ctx, tr->cripto->Cadeia(i));
    // A key on a token signs the handshake there: PKCS#1 v1.5 first (what every token and card does),
    // PSS (raw RSA on the token) only where the protocol demands it.
    if (tr->cripto->ChaveNoToken() &&
        SSL_CTX_set1_client_sigalgs_list(
            ctx, "RSA+SHA256:RSA+SHA384:RSA+SHA512:RSA+SHA1:rsa_pss_rsae_sha256:rsa_pss_rsae_sha384:rsa_pss_rsae_sha512") != 1) {
      ERR_clear_error();
      return CURLE_SSL_CERTPROBLEM;
    }
  }
  return CURLE_OK;
}

std::string Mensagem(int codigo) {
  switch (codigo) {
    case CURLE_ABORTED_BY_CALLBACK:
      return "Conexão foi abortada";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return "Falha abrindo Conexão HTTP. %s";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_OPERATION_TIMEDOUT:
      return "Falha ao Receber Resposta. %s";
    case CURLE_WRITE_ERROR:
    case CURLE_PARTIAL_FILE:
      return "Falha ao Ler Dados da Resposta. %s";
    case CURLE_SSL_CERTPROBLEM:
      return "Falha ajustando certificado na Conexão. %s";
    default:
      return "Falha Enviando a Requisição. %s";
  }
}

// The address as the request names it: a user and password before an "@" ahead of the path are not
// sent (a service's address never carries credentials), and an empty host is this machine.
std::string EnderecoDoPedido(const std::string& url) {
  const size_t esquema = url.find("://");
  const size_t inicio = esquema == std::string::npos ? 0 : esquema + 3;
  const size_t caminho = url.find('/', inicio);
  std::string autoridade = url.substr(inicio, caminho == std::string::npos ? std::string::npos : caminho - inicio);
  const size_t arroba = autoridade.rfind('@');
  if (arroba != std::string::npos) autoridade.erase(0, arroba + 1);
  if (autoridade.empty() || autoridade[0] == ':') autoridade.insert(0, "localhost");
  return url.substr(0, inicio) + autoridade + (caminho == std::string::npos ? std::string() : url.substr(caminho));
}

}  // namespace

std::string TDFeHttpCurl::GetErrorDesc(int codigo) {
  if (codigo == 0) return "";
  static const std::map<int, std::string> textos = {
      {CURLE_OPERATION_TIMEDOUT, "TimeOut de Requisição"},
      {CURLE_COULDNT_RESOLVE_HOST, "O nome do servidor não pode ser resolvido"},
      {CURLE_COULDNT_RESOLVE_PROXY, "O nome do servidor proxy não pode ser resolvido"},
      {CURLE_COULDNT_CONNECT, "Conexão com o Servidor falhou"},
      {CURLE_GOT_NOTHING,
       "A conexão com o servidor foi redefinida ou encerrada, ou um protocolo SSL incompatível foi encontrado"},
      {CURLE_SEND_ERROR,
       "A conexão com o servidor foi redefinida ou encerrada, ou um protocolo SSL incompatível foi encontrado"},
      {CURLE_RECV_ERROR, "A conexão com o servidor foi redefinida"},
      {CURLE_PEER_FAILED_VERIFICATION,
       "Um ou mais erros foram encontrados no certificado Secure Sockets Layer (SSL) enviado pelo servidor"},
      {CURLE_SSL_CACERT_BADFILE, "Certificado raiz não é confiável pelo provedor de confiança"},
      {CURLE_SSL_CONNECT_ERROR, "Erro relacionado ao Canal Seguro"},
      {CURLE_SSL_CERTPROBLEM, "Falha ao obter a Chave Privada do Certificado para comunicação segura"},
      {CURLE_ABORTED_BY_CALLBACK, "Conexão foi abortada"},
      {CURLE_UNSUPPORTED_PROTOCOL, "Protocolo não permitido (redirecionamento para endereço sem HTTPS)"},
      {CURLE_TOO_MANY_REDIRECTS, "Redirecionamentos em excesso"},
      {CURLE_PARTIAL_FILE, "A resposta do servidor veio incompleta"},
  };
  auto it = textos.find(codigo);
  return "Erro: " + std::to_string(codigo) + " - " + (it == textos.end() ? std::string() : it->second);
}

std::string TDFeHttpCurl::LastErrorDesc() {
  std::string d = GetErrorDesc(InternalErrorCode);
  if (!d.empty() && !FErroCurl.empty()) d += " (" + FErroCurl + ")";
  return d;
}

void TDFeHttpCurl::Execute() {
  ConfigurarConexao();
  // A timed send abandoned before its worker started goes no further (its facade may be gone).
  if (FAbortar.exchange(false)) {
    InternalErrorCode = kCodigoAbortado;
    throw EKrvWinReqResp("Conexão foi abortada");
  }
  IniciarCurl();
  FErroCurl.clear();
  HeaderResp.Linhas.clear();
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) throw EKrvWinReqResp("Falha abrindo Sessão HTTP. ");

  Transferencia tr{&DataResp, &HeaderResp, nullptr};
  if (FpDFeSSL.UseCertificateHTTP) {
    FpDFeSSL.CarregarCertificadoSeNecessario();
    tr.cripto = dynamic_cast<TDFeOpenSSL*>(&FpDFeSSL.SSLCryptClass());
  }

  CURL* h = c.get();
  char erro[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "WinHTTP Krv/1.0");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AoEscrever);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &tr);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, AoCabecalho);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &tr);

  // Server verification is always on: relaxed, any server answering for the authority's address
  // would receive the signed notes and hand back answers of its own making.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // The authorities come from the shared store installed by AoPrepararTLS, not from curl's file.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, AoPrepararTLS);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &tr);
  long versao = CURL_SSLVERSION_DEFAULT;
  switch (FpDFeSSL.SSLType) {
    case LT_TLSv1:
      versao = static_cast<long>(CURL_SSLVERSION_TLSv1_0) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_0);
      break;
    case LT_TLSv1_1:
      versao = static_cast<long>(CURL_SSLVERSION_TLSv1_1) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_1);
      break;
    case LT_TLSv1_2:
      versao = static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
      break;
    case LT_TLSv1_3:
      versao = static_cast<long>(CURL_SSLVERSION_TLSv1_3) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);
      break;
    default:
      // Every protocol this TLS library still offers up to TLS 1.2. SSL 2 and SSL 3 are no longer in
      // it: asked for, they get the same offer rather than a connection that could never be made.
      versao = static_cast<long>(CURL_SSLVERSION_TLSv1) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
  }
  curl_easy_setopt(h, CURLOPT_SSLVERSION, versao);

  // The exchange is HTTP/1.1, as the authorities' services speak it: over HTTP/2 the header names
  // come in lower case and a redirect's "Location:" would not be found.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Redirects are followed here, not by libcurl: each new request carries our own headers.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  const bool https = LowerCase(URL).rfind("https://", 0) == 0;
  // An https exchange never goes on over plain http, also after a redirect.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_DEFAULT_PROTOCOL, https ? "https" : "http");
  if (FpDFeSSL.TimeOut > 0)
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FpDFeSSL.TimeOut) + FolgaTimeOut);
  std::string proxy;
  if (!FpDFeSSL.ProxyHost.empty()) {
    proxy = FpDFeSSL.ProxyHost;
    if (StrToIntDef(FpDFeSSL.ProxyPort, 0) > 0) proxy += ":" + FpDFeSSL.ProxyPort;
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    if (!Trim(FpDFeSSL.ProxyUser).empty()) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, FpDFeSSL.ProxyUser.c_str());
      if (!Trim(FpDFeSSL.ProxyPass).empty()) curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, FpDFeSSL.ProxyPass.c_str());
    }
  }
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");

  // What one request of the exchange sends; a redirect changes it before the next one.
  std::string url = URL;
  std::string metodo = UpperCase(Method.empty() ? "GET" : Method);
  std::string mime = MimeType;
  std::string corpo = DataReq;
  std::vector<std::string> extras = HeaderReq.Linhas;
  int redirecoes = 0;
  for (;;) {
    const std::string endereco = EnderecoDoPedido(url);
    curl_easy_setopt(h, CURLOPT_URL, endereco.c_str());
    if (metodo == "GET") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, corpo.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, metodo == "POST" ? nullptr : metodo.c_str());
    }

    // Headers in the order the authorities have always received them.
    THttpHeader cab;
    cab.Linhas = extras;
    const std::string charsets = "utf-8";
    if (!mime.empty()) cab.AddHeader("Content-Type", mime + "; charset=" + charsets);
    cab.AddHeader("Accept-Charset", charsets);
    if (!SoapAction.empty()) cab.AddHeader("SOAPAction", "\"" + ReplaceAll(SoapAction, "\"", "\"\"") + "\"");
    cab.Linhas.push_back("Expect:");
    curl_slist* lista = nullptr;
    for (const auto& l : cab.Linhas) lista = curl_slist_append(lista, l.c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> guardaLista(lista, curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lista);

    // The time-out bounds the connection, a request body that stops going out and any silence of the
    // server (the wait for the first byte included), not the whole exchange: a slow answer that keeps
    // coming is read to its end. Abortar and the program's close end the transfer within moments.
    kv::core::TVigiaTransferencia vigia;
    vigia.parar = &FAbortar;
    if (FpDFeSSL.TimeOut > 0) vigia.envioMs = vigia.silencioMs = FpDFeSSL.TimeOut + FolgaTimeOut;
    vigia.Vigiar(h);

    erro[0] = '\0';
    const CURLcode r = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    HTTPResultCode = static_cast<int>(status);
    InternalErrorCode = static_cast<int>(r);
    if (r == CURLE_ABORTED_BY_CALLBACK) InternalErrorCode = vigia.excedeuTempo ? kCodigoTimeOut : kCodigoAbortado;
    // A stop of our own (time-out, abort, close) is named by its code; libcurl's "callback" text adds nothing.
    FErroCurl = r == CURLE_ABORTED_BY_CALLBACK ? "" : erro;
    // A token that refused to sign the handshake (no PIN, removed) says why in its own words.
    const std::string token = TArmazemPKCS11::TomarUltimoErro();
    if (r != CURLE_OK && !token.empty()) {
      InternalErrorCode = CURLE_SSL_CERTPROBLEM;
      FErroCurl = token;
    }
    if (r != CURLE_OK) {
      FAbortar.store(false);
      std::string msg = Mensagem(InternalErrorCode);
      std::string desc = GetErrorDesc(InternalErrorCode);
      if (!FErroCurl.empty()) desc += " (" + FErroCurl + ")";
      const size_t p = msg.find("%s");
      if (p != std::string::npos) msg.replace(p, 2, desc);
      throw EKrvWinReqResp(msg);
    }

    // Ten redirects are followed; the answer to the eleventh request is the exchange's answer.
    const bool redirecao = status == 301 || status == 302 || status == 303 || status == 307;
    if (!redirecao || redirecoes >= 10) break;
    ++redirecoes;
    std::string local = HeaderResp.GetHeaderValue("Location:");
    local = Trim(local.substr(0, local.find(';')));
    if (local.rfind("//", 0) == 0)
      // An address without a scheme keeps the current one: taken as it is, it names no server at all.
      url = url.substr(0, url.find("//")) + local;
    else if (local.find("://") != std::string::npos || local.rfind("www.", 0) == 0)
      url = local;
    else if (local.rfind('/', 0) == 0) {
      // A path from the root replaces the whole path; put after the current folder it would name
      // an address the server never gave.
      const size_t autoridade = url.find("//");
      const size_t raiz = url.find('/', autoridade == std::string::npos ? 0 : autoridade + 2);
      url = url.substr(0, raiz) + local;
    } else
      url = url.substr(0, url.rfind('/') + 1) + local;
    // The page that announced the redirect is not part of the answer.
    DataResp.clear();
    HeaderResp.Linhas.clear();
    corpo.clear();
    extras.clear();
    mime = "text/html";
    if (metodo != "GET" && (status == 303 || ((status == 301 || status == 302) && metodo == "POST"))) metodo = "GET";
  }
  // An abort asked before the transfer started is honoured by it; once the transfer is over the
  // object is ready for the next one.
  FAbortar.store(false);
}

}  // namespace kv::fiscal

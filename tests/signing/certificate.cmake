# A throwaway code-signing certificate for the signing checks, made with
# openssl at test time: test_certificate(<folder>) writes
# <folder>/signing.p12 (the certificate and its key), <folder>/signing.password
# (test_password, which protects the key, alone on its first line) and
# <folder>/cert.pem (the certificate, to verify against).  test_subject is
# its subject as SOURCE names it: its parts in the reverse of the order
# the certificate holds them, as Windows shows them.  Needs OPENSSL.
set(test_password "vdtunreg-test-password-5c1e")
set(test_subject "CN=vdtunreg test signing, O=Vardelmont Test, C=GB")
function(test_certificate folder)
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${folder}/signing.password" "${test_password}\n")
  execute_process(COMMAND ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -days 2
      -subj "/C=GB/O=Vardelmont Test/CN=vdtunreg test signing" -addext extendedKeyUsage=codeSigning
      -keyout "${folder}/key.pem" -out "${folder}/cert.pem"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    execute_process(COMMAND ${OPENSSL} pkcs12 -export -inkey "${folder}/key.pem" -in "${folder}/cert.pem"
        -out "${folder}/signing.p12" -passout "file:${folder}/signing.password"
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "openssl cannot make a test certificate:\n${output}")
  endif()
endfunction()

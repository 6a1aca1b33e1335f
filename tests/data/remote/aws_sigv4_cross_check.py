"""Signs the given requests with botocore's SigV4Auth, the clock fixed per request, and prints the
"Authorization" header of each (JSON list in, JSON list out). Fails when botocore is missing.

Only the signer is loaded: botocore's optional TLS backend (pyOpenSSL) and unittest.mock would
triple the start-up of a check that runs inside the unit tests."""
import contextlib
import datetime
import json
import sys
import types

sys.modules["urllib3.contrib.pyopenssl"] = None  # an import of it fails; botocore falls back to ssl

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


@contextlib.contextmanager
def fixed_clock(when):
    """Newer botocore reads the time through get_current_datetime, older through datetime.utcnow."""
    if hasattr(botocore.auth, "get_current_datetime"):
        name, fake = "get_current_datetime", lambda *args, **kwargs: when
    else:
        class Fixed(datetime.datetime):
            @classmethod
            def utcnow(cls):
                return when

        name, fake = "datetime", types.SimpleNamespace(**{**vars(datetime), "datetime": Fixed})
    real = getattr(botocore.auth, name)
    setattr(botocore.auth, name, fake)
    try:
        yield
    finally:
        setattr(botocore.auth, name, real)


out = []
for case in json.load(sys.stdin):
    request = AWSRequest(method="POST", url=case["url"], data=bytes.fromhex(case["body_hex"]))
    for name, value in case["headers"]:
        request.headers[name] = value
    credentials = Credentials(case["access_key_id"], case["secret_access_key"], case.get("token") or None)
    when = datetime.datetime.fromtimestamp(case["epoch"], tz=datetime.timezone.utc).replace(tzinfo=None)
    with fixed_clock(when):
        botocore.auth.SigV4Auth(credentials, case["service"], case["region"]).add_auth(request)
    out.append(request.headers["Authorization"])
json.dump(out, sys.stdout)

"""Signs the given requests with botocore's SigV4Auth, the clock fixed per request, and prints the
"Authorization" header of each (JSON list in, JSON list out). Fails when botocore is missing."""
import datetime
import json
import sys
from unittest import mock

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

def fixed_clock(when):
    """Newer botocore reads the time through get_current_datetime, older through datetime.utcnow."""
    if hasattr(botocore.auth, "get_current_datetime"):
        return mock.patch.object(botocore.auth, "get_current_datetime", return_value=when)

    class Fixed(datetime.datetime):
        @classmethod
        def utcnow(cls):
            return when

    fake = mock.Mock(wraps=datetime)
    fake.datetime = Fixed
    return mock.patch.object(botocore.auth, "datetime", fake)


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

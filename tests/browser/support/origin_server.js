// A bare local web page on the port given as the first argument, standing for another local site
// that calls the agent from the browser. Prints "ready" once it listens.
import { createServer } from "node:http";

const port = Number(process.argv[2]);
const page = '<!doctype html><html lang="fr"><meta charset="utf-8"><title>autre site local</title></html>';
createServer((req, res) => {
  res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
  res.end(page);
}).listen(port, () => console.log("ready"));
